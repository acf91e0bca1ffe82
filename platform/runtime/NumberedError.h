#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qv {

// A run-time failure that carries its own error number and description, such as a layout that
// cannot be made; a trap logs it with them like any other run-time error.
class NumberedError : public std::exception
{
public:
    qint32 number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

protected:
    NumberedError(qint32 number, QString description)
        : m_number(number)
        , m_description(std::move(description))
        , m_what(m_description.toUtf8())
    {
    }

private:
    qint32 m_number;
    QString m_description;
    QByteArray m_what;
};

} // namespace qv
