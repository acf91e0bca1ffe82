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
    // Busy: a store file that another program kept locked for longer than the busy time-out. The
    // file is fine and was left untouched; trying again later may succeed.
    enum class Kind { Failure, Busy };

    explicit Error(const QString& description, Kind kind = Kind::Failure);

    QString description() const { return m_description; }
    Kind kind() const { return m_kind; }
    bool isBusy() const { return m_kind == Kind::Busy; }
    // The failure of a store file that another program holds locked; after a wait that ran out,
    // `waited` says how long such a wait lasts.
    static Error busy(const QString& path, const QString& waited = QString());
    // Whether a description is that of a busy store file, as a server passes a busy failure on to
    // its caller (its description with an automation error's number).
    static bool describesBusy(const QString& description);
    // The store file that a busy failure's description names; empty for any other description.
    static QString busyFile(const QString& description);

private:
    QString m_description;
    Kind m_kind = Kind::Failure;
};

} // namespace qv::outlook
