/*
 * Turns a monitor event into the text of one log line, keeping no state between calls. One table,
 * read by eventText and both line overloads, decides whether an event has a line, its wording and
 * which kind of name it shows. The overload given a monitor fetches the event's details and hands
 * them to the other, which stamps the time and appends name and counters. standingEvent goes the
 * other way, from the monitor's present state to an event that line can then describe.
 */
#include "controlpanel/infotabs/ProgressLog.h"

#include "interfaces/AgentRef.h"
#include "interfaces/MonitorRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

namespace qv {

namespace {

    // Chooses how line writes the carried name; with None the name is not looked at, so it may be
    // invalid.
    enum class NamePart { None, Agent, Folder, Item, Store };

    struct EventLine
    {
        // Points at a string literal, so it stays valid in copies; read as Latin-1.
        const char* text;
        NamePart name;
    };

    std::optional<EventLine> eventLine(osProcessingEvents event)
    {
        using E = osProcessingEvents;
        // With no default, a compiler can warn when an enumerator is added without a case here.
        // The two file events are listed for that reason, though they give no line.
        switch (event) {
        case E::osProcessingStarted: return EventLine { "Processing Started", NamePart::None };
        case E::osAgentStarted: return EventLine { "  Agent Started", NamePart::Agent };
        case E::osAgentComplete: return EventLine { "  Agent Complete", NamePart::Agent };
        case E::osFilingStarted: return EventLine { "    Filing Started", NamePart::None };
        case E::osFolderStarted: return EventLine { "      Folder Started", NamePart::Folder };
        case E::osFolderComplete: return EventLine { "      Folder Complete", NamePart::Folder };
        case E::osItemStarted: return EventLine { "        Item Started", NamePart::Item };
        case E::osItemComplete: return EventLine { "        Item Complete", NamePart::Item };
        case E::osImportingStarted: return EventLine { "    Importing Started", NamePart::None };
        case E::osImportingComplete: return EventLine { "    Importing Complete", NamePart::None };
        case E::osProcessingComplete: return EventLine { "Processing Complete", NamePart::None };
        case E::osBackupStarted: return EventLine { "Backup Started", NamePart::None };
        case E::osFilingComplete: return EventLine { "    Filing Complete", NamePart::None };
        case E::osBackupComplete: return EventLine { "Backup Complete", NamePart::None };
        case E::osPurgingStarted: return EventLine { "    Purging Started", NamePart::None };
        case E::osPurgingComplete: return EventLine { "    Purging Complete", NamePart::None };
        case E::osProcessingStopped: return EventLine { "Processing Stopped", NamePart::None };
        case E::osStoreStarted: return EventLine { "    Store Started", NamePart::Store };
        case E::osStoreComplete: return EventLine { "    Store Complete", NamePart::Store };
        // Counts as naming an item, so an error event with an invalid name makes line throw.
        case E::osProcessingError: return EventLine { "        Processing Error", NamePart::Item };
        case E::osFileStarted:
        case E::osFileComplete:
            break;
        }
        return std::nullopt;
    }

    QString itemSubject(const QVariant& item)
    {
        // A null subject becomes empty text; one of 42 characters keeps its first 30.
        return item.isNull() ? QString() : item.toString().left(ProgressLog::subjectLength);
    }

} // namespace

std::optional<QString> ProgressLog::eventText(osProcessingEvents event)
{
    if (const auto found = eventLine(event))
        return QString::fromLatin1(found->text);
    return std::nullopt;
}

QString ProgressLog::counterText(const QList<Counter>& counters)
{
    QString text;
    for (const Counter& counter : counters) {
        // Counts of 3, 0 and 2 for A, B and C give "A:3 C:2 ", with the closing space kept.
        if (counter.Value > 0)
            text += counter.Name + QLatin1Char(':') + QString::number(counter.Value) + QLatin1Char(' ');
    }
    return text;
}

std::optional<QString> ProgressLog::line(osProcessingEvents event, const MonitorRef& monitor)
{
    // Tested before the monitor is asked, so an event without a line costs no call and cannot fail
    // on one.
    if (!eventLine(event))
        return std::nullopt;
    // The name and the counters the line shows come in one call.
    return line(event, monitor.EventDetails(event));
}

std::optional<QString> ProgressLog::line(osProcessingEvents event, const MonitorRef::Details& details)
{
    const auto shape = eventLine(event);
    if (!shape)
        return std::nullopt;
    // Read once for both date and time: two readings around midnight could pair the old date with
    // the new time.
    const AutomationDate now = AutomationDateTime::now();
    QString text = DatePattern::format(now, QStringLiteral("Short Date")) + QLatin1Char(' ')
        + DatePattern::format(now, QStringLiteral("Short Time")) + QLatin1Char(' ') + QString::fromLatin1(shape->text);
    // A name that could not be read (no current object, no engine) gives no line: the failure is
    // the caller's to log. An item without a subject still shows as "()".
    if (shape->name != NamePart::None && !details.Name.isValid())
        throw AutomationError::objectNotSet();
    // Each branch ends in a space, so the counters can follow directly: an agent named X with A at
    // 3 ends the line in "Agent Started (X) A:3 ".
    switch (shape->name) {
    case NamePart::None:
        text += QLatin1Char(' ');
        break;
    case NamePart::Agent:
    case NamePart::Folder:
        text += QStringLiteral(" (") + details.Name.toString() + QStringLiteral(") ");
        break;
    case NamePart::Item:
        text += QStringLiteral(" (") + itemSubject(details.Name) + QStringLiteral(") ");
        break;
    case NamePart::Store:
        text += QLatin1Char(' ') + details.Name.toString() + QLatin1Char(' ');
        break;
    }
    return text + counterText(details.Counters);
}

osProcessingEvents ProgressLog::standingEvent(const MonitorRef& monitor)
{
    using E = osProcessingEvents;
    // Aborted is asked only once processing is over, to tell a stopped run from a completed one.
    if (!monitor.Processing())
        return monitor.Aborted() ? E::osProcessingStopped : E::osProcessingComplete;
    // The tests run from innermost to outermost and the first match wins. Were Filing tested
    // earlier, a folder open during filing would be reported merely as filing.
    if (!monitor.CurrentFolder().isEmpty())
        return E::osFolderStarted;
    if (monitor.Filing())
        return E::osFilingStarted;
    if (monitor.Importing())
        return E::osImportingStarted;
    if (monitor.Purging())
        return E::osPurgingStarted;
    // Comes after the passes, which lie within an agent's run; tested sooner, it would hide them.
    if (monitor.CurrentAgent())
        return E::osAgentStarted;
    return E::osProcessingStarted;
}

QString ProgressLog::EventDataString(const std::array<qint32, 9>& counts)
{
    QString text = QStringLiteral("Total Items: ") + QString::number(counts[0]) + QStringLiteral(" Items To Process: ")
        + QString::number(counts[1]);
    // Labels for counts[2] to counts[8], in that order, hence the i - 2 below; the two arrays must
    // change together. The leading spaces separate the parts.
    static const char* const optional[] = { " Progress: ", " Items Added To File: ", " Updated Items: ",
        " Duplicates: ", " File Copies More Recent: ", " Errors: ", " Purged: " };
    // With 10, 4, 0, 3, 0, 0, 0, 1, 0 the loop adds " Items Added To File: 3 Errors: 1" after the
    // two fixed totals.
    for (size_t i = 2; i < counts.size(); ++i) {
        if (counts[i] > 0)
            text += QString::fromLatin1(optional[i - 2]) + QString::number(counts[i]);
    }
    return text;
}

} // namespace qv
