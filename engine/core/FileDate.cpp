#include "engine/core/FileDate.h"

#include "engine/core/ItemKind.h"

#include "platform/outlook/AppointmentItem.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "engine/core/EngineProcessValues.h"
#include "platform/outlook/Item.h"
#include "engine/core/OutlookItemVariant.h"
#include "interfaces/ErrorTrap.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/runtime/VariantConversion.h"

#include <QSet>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("FileDate"));

    AutomationDate toDate(const QDateTime& value)
    {
        const std::optional<AutomationDate> date = AutomationDateTime::fromDateTime(value);
        if (!date)
            throw AutomationError::typeMismatch();
        return *date;
    }

    AutomationDate dateProperty(const outlook::Item& item, const QString& name)
    {
        return toDate(item.property(name).toDateTime());
    }

    // The hour, minute and second of a date-time as a time of day on day 0.
    qint64 timeOfDayMsecs(const QDateTime& value)
    {
        const AutomationDate date = toDate(value);
        return (qint64(AutomationDateTime::hour(date)) * 3600 + AutomationDateTime::minute(date) * 60
                   + AutomationDateTime::second(date))
            * 1000;
    }

    // A date plus a time of day, as a date-time sum.
    AutomationDate withTimeOfDay(const QDateTime& date, const QDateTime& time)
    {
        const AutomationDate sum = AutomationDateTime::fromLinearMsecs(
            AutomationDateTime::toLinearMsecs(toDate(date)) + timeOfDayMsecs(time));
        if (!AutomationDateTime::isValid(sum))
            throw AutomationError::overflow();
        return sum;
    }

    // A task without a date reads 1 January 4501 at midnight; any time of day makes it a date.
    const QDateTime& noneDate()
    {
        static const QDateTime none(QDate(4501, 1, 1), QTime(0, 0));
        return none;
    }

    template <typename T> std::shared_ptr<T> typed(const std::shared_ptr<outlook::Item>& item)
    {
        auto result = std::dynamic_pointer_cast<T>(item);
        if (!result)
            throw AutomationError::typeMismatch();
        return result;
    }

    qint64 msecs(AutomationDate value)
    {
        return AutomationDateTime::toLinearMsecs(value);
    }
} // namespace

FileDate::FileDate() = default;

bool FileDate::SetDate(QVariant& pobjItem)
{
    return s_trap.value("SetScope", false, [&] { return setDate(OutlookItemVariant::unwrap(pobjItem)); });
}

bool FileDate::setDate(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("SetScope", false, [&] {
        if (!item)
            throw AutomationError::objectNotSet();
        applyRule(item);
        return isUsable();
    });
}

bool FileDate::isDated(const std::shared_ptr<outlook::Item>& item)
{
    if (!item)
        return false;
    FileDate date;
    try {
        date.applyRule(item);
    } catch (const std::exception&) {
        return false;
    }
    return date.isUsable();
}

void FileDate::applyRule(const std::shared_ptr<outlook::Item>& item)
{
    const ItemKind* kind = ItemKinds::of(item->typeName());
    switch (kind ? kind->dateRule : DateRule::None) {
    case DateRule::Received:
        m_first = dateProperty(*item, QStringLiteral("ReceivedTime"));
        m_last = dateProperty(*item, QStringLiteral("ReceivedTime"));
        m_noEndDate = false;
        break;
    case DateRule::CreatedToModified:
        m_first = dateProperty(*item, QStringLiteral("CreationTime"));
        m_last = dateProperty(*item, QStringLiteral("LastModificationTime"));
        m_noEndDate = false;
        break;
    case DateRule::Created:
        m_first = dateProperty(*item, QStringLiteral("CreationTime"));
        m_last = dateProperty(*item, QStringLiteral("CreationTime"));
        m_noEndDate = false;
        break;
    case DateRule::TaskSpan:
        applyTaskRule(item);
        break;
    case DateRule::AppointmentSpan:
        applyAppointmentRule(item);
        break;
    case DateRule::None:
        // Any other type (journal entries among them) leaves the fields as they were.
        break;
    }
}

// A task is filed by its due date, or its creation time when it has none. A recurring task is
// filed by its series: from the pattern's start to its end (open without an end), or on the
// pattern's start alone once it is complete.
void FileDate::applyTaskRule(const std::shared_ptr<outlook::Item>& item)
{
    const auto task = typed<outlook::TaskItem>(item);
    if (!task->isRecurring()) {
        const QDateTime due = task->dueDate();
        const AutomationDate date = toDate(due == noneDate() ? task->creationTime() : due);
        m_first = date;
        m_last = date;
        m_noEndDate = false;
        return;
    }
    const auto pattern = task->getRecurrencePattern();
    if (task->complete()) {
        m_first = toDate(pattern->patternStartDate());
        m_last = toDate(pattern->patternStartDate());
        m_noEndDate = false;
    } else if (pattern->noEndDate()) {
        m_first = toDate(pattern->patternStartDate());
        m_last = AutomationDate {};
        m_noEndDate = true;
    } else {
        m_first = toDate(pattern->patternStartDate());
        m_last = toDate(pattern->patternEndDate());
        m_noEndDate = false;
    }
}

// A single appointment, an occurrence or an exception is filed by its own start and end; the master
// of a series by the series, its first and last occurrence at their times of day.
void FileDate::applyAppointmentRule(const std::shared_ptr<outlook::Item>& item)
{
    const QVariant stateValue = item->property(QStringLiteral("RecurrenceState"));
    const Converted<QVariant> state = VariantConversion::convert(stateValue, VariantKind::Long);
    if (!state)
        throw AutomationError(state.errorNumber(), state.errorText());
    const qint32 recurrenceState = state.value.toInt();
    if (recurrenceState == 0 || recurrenceState == 3 || recurrenceState == 2) {
        m_first = dateProperty(*item, QStringLiteral("Start"));
        m_last = dateProperty(*item, QStringLiteral("End"));
        m_noEndDate = false;
        return;
    }
    const auto pattern = typed<outlook::AppointmentItem>(item)->getRecurrencePattern();
    const bool noEnd = pattern->noEndDate();
    m_first = withTimeOfDay(pattern->patternStartDate(), pattern->startTime());
    if (noEnd) {
        m_last = AutomationDate {};
        m_noEndDate = true;
    } else {
        m_last = withTimeOfDay(pattern->patternEndDate(), pattern->endTime());
        m_noEndDate = false;
    }
}

bool FileDate::isUsable() const
{
    return m_first.days > 0 && AutomationDateTime::isValid(m_first)
        && AutomationDateTime::year(m_first) < EngineProcessValues::yearBound();
}

bool FileDate::HitTest(const AutomationDate& pdtmFirstDate, const QVariant& pvarLastDate)
{
    return s_trap.value("HitTest", false, [&] {
        AutomationDate lastDate = pdtmFirstDate;
        if (pvarLastDate.isValid()) {
            const Converted<QVariant> converted = VariantConversion::convert(pvarLastDate, VariantKind::Date);
            if (!converted)
                throw AutomationError(converted.errorNumber(), converted.errorText());
            lastDate = converted.value.value<AutomationDate>();
        }
        return hitTest(pdtmFirstDate, lastDate);
    });
}

bool FileDate::hitTest(AutomationDate from, AutomationDate to) const
{
    const qint64 lower = std::max(msecs(m_first), msecs(from));
    const qint64 upper = m_noEndDate ? msecs(to) : std::min(msecs(m_last), msecs(to));
    return lower <= upper;
}

} // namespace qv
