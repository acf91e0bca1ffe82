#include "engine/core/FileSpan.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/core/ItemKind.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/VariantConversion.h"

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

    // A task is filed by its due date, or its creation time when it has none. A recurring task is
    // filed by its series: from the pattern's start to its end (open without an end), or on the
    // pattern's start alone once it is complete.
    void readTask(FileSpan& span, const std::shared_ptr<outlook::Item>& item)
    {
        const auto task = typed<outlook::TaskItem>(item);
        if (!task->isRecurring()) {
            const QDateTime due = task->dueDate();
            const AutomationDate date = toDate(due == noneDate() ? task->creationTime() : due);
            span.first = date;
            span.last = date;
            span.noEndDate = false;
            return;
        }
        const auto pattern = task->getRecurrencePattern();
        if (task->complete()) {
            span.first = toDate(pattern->patternStartDate());
            span.last = toDate(pattern->patternStartDate());
            span.noEndDate = false;
        } else if (pattern->noEndDate()) {
            span.first = toDate(pattern->patternStartDate());
            span.last = AutomationDate {};
            span.noEndDate = true;
        } else {
            span.first = toDate(pattern->patternStartDate());
            span.last = toDate(pattern->patternEndDate());
            span.noEndDate = false;
        }
    }

    // A single appointment, an occurrence or an exception is filed by its own start and end; the
    // master of a series by the series, its first and last occurrence at their times of day.
    void readAppointment(FileSpan& span, const std::shared_ptr<outlook::Item>& item)
    {
        const QVariant stateValue = item->property(QStringLiteral("RecurrenceState"));
        const Converted<QVariant> state = VariantConversion::convert(stateValue, VariantKind::Long);
        if (!state)
            throw AutomationError(state.errorNumber(), state.errorText());
        const qint32 recurrenceState = state.value.toInt();
        if (recurrenceState == 0 || recurrenceState == 3 || recurrenceState == 2) {
            span.first = dateProperty(*item, QStringLiteral("Start"));
            span.last = dateProperty(*item, QStringLiteral("End"));
            span.noEndDate = false;
            return;
        }
        const auto pattern = typed<outlook::AppointmentItem>(item)->getRecurrencePattern();
        const bool noEnd = pattern->noEndDate();
        span.first = withTimeOfDay(pattern->patternStartDate(), pattern->startTime());
        if (noEnd) {
            span.last = AutomationDate {};
            span.noEndDate = true;
        } else {
            span.last = withTimeOfDay(pattern->patternEndDate(), pattern->endTime());
            span.noEndDate = false;
        }
    }
} // namespace

void FileSpan::read(const std::shared_ptr<outlook::Item>& item)
{
    const ItemKind* kind = ItemKinds::of(item->typeName());
    switch (kind ? kind->dateRule : DateRule::None) {
    case DateRule::Received:
        first = last = dateProperty(*item, QStringLiteral("ReceivedTime"));
        noEndDate = false;
        break;
    case DateRule::CreatedToModified:
        first = dateProperty(*item, QStringLiteral("CreationTime"));
        last = dateProperty(*item, QStringLiteral("LastModificationTime"));
        noEndDate = false;
        break;
    case DateRule::Created:
        first = last = dateProperty(*item, QStringLiteral("CreationTime"));
        noEndDate = false;
        break;
    case DateRule::TaskSpan:
        readTask(*this, item);
        break;
    case DateRule::AppointmentSpan:
        readAppointment(*this, item);
        break;
    case DateRule::None:
        // Any other type (journal entries among them) leaves the fields as they were.
        break;
    }
}

bool FileSpan::isUsable() const
{
    return first.days > 0 && AutomationDateTime::isValid(first)
        && AutomationDateTime::year(first) < EngineProcessValues::yearBound();
}

bool FileSpan::hitTest(AutomationDate from, AutomationDate to) const
{
    const qint64 lower = std::max(msecs(first), msecs(from));
    const qint64 upper = noEndDate ? msecs(to) : std::min(msecs(last), msecs(to));
    return lower <= upper;
}

std::optional<FileSpan> FileSpan::usableOf(const std::shared_ptr<outlook::Item>& item)
{
    if (!item)
        throw AutomationError::objectNotSet();
    FileSpan span;
    span.read(item);
    return span.isUsable() ? std::optional<FileSpan>(span) : std::nullopt;
}

std::optional<FileSpan> FileSpan::of(const std::shared_ptr<outlook::Item>& item)
{
    return s_trap.value("SetScope", std::optional<FileSpan>(), [&] { return usableOf(item); });
}

std::optional<FileSpan> FileSpan::quietlyOf(const std::shared_ptr<outlook::Item>& item)
{
    try {
        return usableOf(item);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const std::optional<FileSpan>& FileSpan::Once::get()
{
    if (!m_span)
        m_span = of(m_item);
    return *m_span;
}

} // namespace qv
