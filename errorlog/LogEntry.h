#pragma once

#include "interfaces/LogPlace.h"
#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <functional>

namespace qv {

// One report to the error log: who reported what, and its one-line text for the log file and the
// viewers. Text is built anew on every read, stamped with the clock at that moment.
class LogEntry : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(qv::AutomationDate DateTime READ dateTime WRITE setDateTime)
    Q_PROPERTY(QString Componant READ componant WRITE setComponant)
    Q_PROPERTY(QString Module READ module WRITE setModule)
    Q_PROPERTY(QString Description READ description WRITE setDescription)
    Q_PROPERTY(QString ErrorType READ errorType WRITE setErrorType)
    Q_PROPERTY(QString Routine READ routine WRITE setRoutine)
    // Text at the interface, held as a 16-bit number; any value is taken, one that is no such
    // number is ignored.
    Q_PROPERTY(QVariant Number READ numberText WRITE setNumberText)
    Q_PROPERTY(QString Text READ text)
    // Where the error log wrote the entry's line (see LogPlace); Empty when it wrote none.
    Q_PROPERTY(QVariant LogPlace READ logPlaceValue)

public:
    using Clock = std::function<AutomationDate()>;

    LogEntry() = default;

    AutomationDate dateTime() const { return m_dateTime; }
    void setDateTime(AutomationDate value) { m_dateTime = value; }
    const QString& componant() const { return m_componant; }
    void setComponant(const QString& value) { m_componant = value; }
    const QString& module() const { return m_module; }
    void setModule(const QString& value) { m_module = value; }
    const QString& description() const { return m_description; }
    void setDescription(const QString& value) { m_description = value; }
    const QString& errorType() const { return m_errorType; }
    void setErrorType(const QString& value) { m_errorType = value; }
    const QString& routine() const { return m_routine; }
    void setRoutine(const QString& value) { m_routine = value; }
    qint16 number() const { return m_number; }
    void setNumber(qint16 value) { m_number = value; }
    QVariant numberText() const;
    void setNumberText(const QVariant& value);

    // The log line, time-stamped now. It is always one line: see lineField.
    QString text() const;

    const std::optional<qv::LogPlace>& logPlace() const { return m_logPlace; }
    void setLogPlace(const qv::LogPlace& place) { m_logPlace = place; }
    QVariant logPlaceValue() const { return m_logPlace ? m_logPlace->toVariant() : QVariant(); }

    // Characters of one field that a line keeps; a longer field is cut and marked.
    static constexpr qsizetype maxFieldLength = 4000;
    // A field as the line holds it: line breaks, tabs and other control characters written as
    // escapes ("\n", "\r", "\t", "\x1b", "\u2028"), so that no text can start a line of its
    // own; past maxFieldLength characters the rest is left out and " [cut, N characters in all]"
    // added.
    static QString lineField(const QString& field);

    // The clock that stamps entries and lines; tests set their own, an empty one restores the system's.
    static void setClock(Clock clock);
    static AutomationDate now();
    // A moment as a line's time stamp shows it: "DD/MM/YY HH:MM:SS" with the regional separators.
    static QString stamp(AutomationDate moment);

private:
    AutomationDate m_dateTime {};
    QString m_componant;
    QString m_module;
    QString m_description;
    QString m_errorType;
    QString m_routine;
    qint16 m_number = 0;
    std::optional<qv::LogPlace> m_logPlace;
};

} // namespace qv
