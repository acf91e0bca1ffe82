/*
 * Keeps an item's recurrence as properties of the item itself: the flag "IsRecurring" and a group
 * of keys starting with "Recurrence.". of() fills in the defaults when the item is not yet
 * recurring and returns a view, and clear() removes them again. The getters and setters go through
 * value() and setValue(), which first check through item() that the item and its pattern still
 * exist.
 */
#include "platform/outlook/RecurrencePattern.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/StoredTime.h"

namespace qv::outlook {

namespace {
    QString key(const char* name)
    {
        return QStringLiteral("Recurrence.") + QLatin1String(name);
    }
} // namespace

RecurrencePattern::RecurrencePattern(const std::shared_ptr<Item>& item)
    : m_item(item)
{
}

std::shared_ptr<RecurrencePattern> RecurrencePattern::of(const std::shared_ptr<Item>& item)
{
    item->checkAlive();
    // An item that already recurs keeps its pattern; the defaults are written only once, so of()
    // can be called repeatedly.
    if (!item->m_props.value(QStringLiteral("IsRecurring")).toBool()) {
        // A new series starts at the item's own date, weekly and without an end.
        QDateTime from;
        QDateTime to;
        // Items with a Start property give both times; the others have only dates, so their start
        // and end times are equal.
        if (item->hasProperty(QStringLiteral("Start"))) {
            from = item->property(QStringLiteral("Start")).toDateTime();
            to = item->property(QStringLiteral("End")).toDateTime();
        } else {
            from = item->property(QStringLiteral("StartDate")).toDateTime();
            // An item without a start date falls back to its due date, and without either to today
            // at midnight. Due on 5 May with no start, the series starts on 5 May.
            if (storedtime::isNoneDate(from))
                from = item->property(QStringLiteral("DueDate")).toDateTime();
            to = from;
        }
        if (storedtime::isNoneDate(from))
            from = to = QDateTime(QDate::currentDate(), QTime(0, 0));
        item->m_props.insert(QStringLiteral("IsRecurring"), true);
        item->m_props.insert(key("RecurrenceType"), int(Type::Weekly));
        item->m_props.insert(key("Interval"), 1);
        // Only the day is kept here; the time of day goes into StartTime and EndTime.
        item->m_props.insert(key("PatternStartDate"), QDateTime(from.date(), QTime(0, 0)));
        item->m_props.insert(key("PatternEndDate"), storedtime::noneDate());
        item->m_props.insert(key("StartTime"), from);
        item->m_props.insert(key("EndTime"), to);
        item->m_props.insert(key("NoEndDate"), true);
        item->markDirty();
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<RecurrencePattern>(new RecurrencePattern(item));
}

void RecurrencePattern::clear(const std::shared_ptr<Item>& item)
{
    item->checkAlive();
    item->m_props.insert(QStringLiteral("IsRecurring"), false);
    // erase() returns the next entry, so the iterator moves on only when nothing is removed.
    // "IsRecurring" does not start with the prefix and stays, as false.
    for (auto it = item->m_props.begin(); it != item->m_props.end();) {
        if (it.key().startsWith(QLatin1String("Recurrence.")))
            it = item->m_props.erase(it);
        else
            ++it;
    }
    item->markDirty();
}

std::shared_ptr<Item> RecurrencePattern::item() const
{
    // The pattern holds its item weakly and does not keep it alive: a caller has to hold the item
    // as long as it uses the pattern. A pattern object kept past clear() throws here too.
    auto item = m_item.lock();
    if (!item)
        throw Error(QStringLiteral("The item of this recurrence pattern is gone"));
    item->checkAlive();
    if (!item->m_props.value(QStringLiteral("IsRecurring")).toBool())
        throw Error(QStringLiteral("The item's recurrence pattern has been cleared"));
    return item;
}

QVariant RecurrencePattern::value(const char* name) const
{
    return item()->m_props.value(key(name));
}

void RecurrencePattern::setValue(const char* name, const QVariant& value)
{
    // item() throws before anything is written, so a failed call leaves the properties unchanged.
    auto target = item();
    target->m_props.insert(key(name), value);
    target->markDirty();
}

RecurrencePattern::Type RecurrencePattern::recurrenceType() const
{
    return Type(value("RecurrenceType").toInt());
}
void RecurrencePattern::setRecurrenceType(Type type)
{
    setValue("RecurrenceType", int(type));
}
int RecurrencePattern::interval() const
{
    return value("Interval").toInt();
}
void RecurrencePattern::setInterval(int interval)
{
    setValue("Interval", interval);
}

QDateTime RecurrencePattern::patternStartDate() const
{
    return value("PatternStartDate").toDateTime();
}
void RecurrencePattern::setPatternStartDate(const QDateTime& date)
{
    setValue("PatternStartDate", storedtime::wholeSeconds(date));
}

QDateTime RecurrencePattern::patternEndDate() const
{
    const QVariant end = value("PatternEndDate");
    // A missing end date reads as the "none" date, the same value an endless series stores.
    return end.isValid() ? end.toDateTime() : storedtime::noneDate();
}

void RecurrencePattern::setPatternEndDate(const QDateTime& date)
{
    setValue("PatternEndDate", storedtime::wholeSeconds(date));
    // The date and the flag change together, or the series would have an end date and still count
    // as endless.
    setValue("NoEndDate", false);
}

QDateTime RecurrencePattern::startTime() const
{
    return value("StartTime").toDateTime();
}
void RecurrencePattern::setStartTime(const QDateTime& time)
{
    setValue("StartTime", storedtime::wholeSeconds(time));
}
QDateTime RecurrencePattern::endTime() const
{
    return value("EndTime").toDateTime();
}
void RecurrencePattern::setEndTime(const QDateTime& time)
{
    setValue("EndTime", storedtime::wholeSeconds(time));
}
bool RecurrencePattern::noEndDate() const
{
    return value("NoEndDate").toBool();
}

void RecurrencePattern::setNoEndDate(bool noEnd)
{
    setValue("NoEndDate", noEnd);
    // Turning the end off also drops the old end date. With false the stored date stays as it is.
    if (noEnd)
        setValue("PatternEndDate", storedtime::noneDate());
}

} // namespace qv::outlook
