#pragma once

#include <QString>

#include <stdexcept>

namespace qv::outlook {

// Every failure of the object model is thrown as an Error carrying a readable description:
// a missing property, a malformed filter, a store file that is not a store, a detached store.
// Callers trap it where the system traps its run-time failures.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString& description);

    QString description() const { return m_description; }

private:
    QString m_description;
};

} // namespace qv::outlook
