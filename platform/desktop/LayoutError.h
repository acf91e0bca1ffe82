#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qv {

// A layout that cannot be made: a 16-bit metric sum out of range (6, "Overflow") or a negative
// size for a control (380, "Invalid property value"). It ends the layout routine, whose trap logs
// it with that number and description like any other run-time failure.
class LayoutError : public std::exception
{
public:
    enum Number : qint32 { Overflow = 6, InvalidPropertyValue = 380 };

    static LayoutError overflow() { return LayoutError(Overflow, QStringLiteral("Overflow")); }
    static LayoutError invalidPropertyValue()
    {
        return LayoutError(InvalidPropertyValue, QStringLiteral("Invalid property value"));
    }

    qint32 number() const { return m_number; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    LayoutError(qint32 number, QString description)
        : m_number(number)
        , m_description(std::move(description))
        , m_what(m_description.toUtf8())
    {
    }

    qint32 m_number;
    QString m_description;
    QByteArray m_what;
};

} // namespace qv
