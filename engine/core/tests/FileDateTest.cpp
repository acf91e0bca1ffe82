// Item dates: the span each item type is filed by, tasks and appointments with and without
// recurrence, the none-date, the year bound, the span test, and failures that are logged.
#include "platform/outlook/AppointmentItem.h"
#include "platform/runtime/AutomationDateTime.h"
#include "engine/core/EngineProcessValues.h"
#include "engine/core/FileDate.h"
#include "tests/support/RecordingErrorLog.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "engine/core/OutlookItemVariant.h"
#include "tests/support/PinnedLocale.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"

using namespace qv;
using qv::outlook::Item;

namespace {

// Left-out time parts mean midnight, so local(2010, 1, 1) is the very first instant of that day.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The result of make is dereferenced without a check, so the parts must name a real date and time.
AutomationDate at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return *AutomationDateTime::make(year, month, day, hour, minute, second);
}

// Spans are compared as text so that a failed check prints readable dates. Qt::ISODate stops at
// whole seconds, so a smaller difference does not show. The zero date has its own text, "0", which
// keeps an unset end apart from a real day.
QString text(AutomationDate value)
{
    return value == AutomationDate {} ? QStringLiteral("0")
                                      : AutomationDateTime::toDateTime(value).toString(Qt::ISODate);
}

// The tests build an item through saved or mail, hand it to a FileDate and compare the resulting
// span. The year bound belongs to the process and not to a FileDate, so it is reset on both sides
// of each test; otherwise a bound of 2010 set by one test would decide which dates the next one
// finds usable.
class FileDateTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        EngineProcessValues::reset();
    }
    void TearDown() override
    {
        EngineProcessValues::reset();
        OutlookFixture::TearDown();
    }

    // A saved item of the type in the inbox's store, with the given creation and modification times.
    std::shared_ptr<Item> saved(const QString& typeName, const QDateTime& created, const QDateTime& modified,
        const std::function<void(Item&)>& fill = {})
    {
        auto item = Item::create(typeName);
        item->attachToFolder(inbox()->store(), inbox()->folderId());
        item->setSubject(typeName);
        // The callback runs before the save, so the properties it sets are saved with the item.
        if (fill)
            fill(*item);
        item->save();
        // The times are set last, so that the save cannot replace them with the present time.
        item->overrideTimes(created, modified);
        return item;
    }

    // Creation and modification lie in 2001, away from the received times used here, so a span
    // taken from the wrong property shows up.
    std::shared_ptr<Item> mail(const QDateTime& received)
    {
        return saved(QStringLiteral("MailItem"), local(2001, 1, 1), local(2001, 1, 2),
            [&](Item& item) { item.setProperty(QStringLiteral("ReceivedTime"), received); });
    }

    test::ScopedErrorLog m_log;
    // Text dates are read by the locale: "31/12/2015" needs the day-first order of en_GB.
    test::PinnedLocale m_locale { "en_GB" };
};

// The expected span of one item type; equal first and last mean that the item is filed by a single
// instant.
struct SpanCase
{
    const char* typeName;
    AutomationDate first;
    AutomationDate last;
};

TEST_F(FileDateTest, EachTypeIsFiledByItsOwnDates)
{
    // Three different years, so that each expected value points to one source: 2010 is creation,
    // 2012 modification and 2011 receipt.
    const QDateTime created = local(2010, 3, 4, 5, 6, 7);
    const QDateTime modified = local(2012, 8, 9, 10, 11, 12);
    const QDateTime received = local(2011, 6, 7, 8, 9, 10);
    const AutomationDate c = at(2010, 3, 4, 5, 6, 7);
    const AutomationDate r = at(2011, 6, 7, 8, 9, 10);
    // Received items take the received time at both ends and contacts run from creation to
    // modification. The rest stay at creation, although their modification time differs too.
    const SpanCase cases[] = {
        { "MailItem", r, r },
        { "PostItem", r, r },
        { "MeetingItem", r, r },
        { "ContactItem", c, at(2012, 8, 9, 10, 11, 12) },
        { "DistListItem", c, c },
        { "DocumentItem", c, c },
        { "ReportItem", c, c },
        { "NoteItem", c, c },
        { "TaskRequestItem", c, c },
        { "TaskRequestAcceptedItem", c, c },
        { "TaskRequestUpdateItem", c, c },
        { "TaskRequestDeclineItem", c, c },
    };
    for (const SpanCase& k : cases) {
        const QString type = QString::fromLatin1(k.typeName);
        auto item = saved(type, created, modified, [&](Item& item) {
            // The list mixes types with and without a received time, so it is set just where the
            // type has that property.
            if (item.hasProperty(QStringLiteral("ReceivedTime")))
                item.setProperty(QStringLiteral("ReceivedTime"), received);
        });
        FileDate date;
        EXPECT_TRUE(date.setDate(item)) << k.typeName;
        EXPECT_EQ(text(date.first()), text(k.first)) << k.typeName;
        EXPECT_EQ(text(date.last()), text(k.last)) << k.typeName;
        EXPECT_FALSE(date.noEndDate()) << k.typeName;
    }
    EXPECT_TRUE(m_log->lines().isEmpty()) << m_log->lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(FileDateTest, TypesOutsideTheTableChangeNothing)
{
    for (const char* type : { "JournalItem", "RemoteItem" }) {
        FileDate date;
        // A new FileDate still holds the zero date, which is not usable, hence false.
        EXPECT_FALSE(date.setDate(saved(QString::fromLatin1(type), local(2010, 1, 1), local(2010, 1, 2)))) << type;
        EXPECT_EQ(date.first(), AutomationDate {}) << type;
    }
    // A FileDate used again keeps the span of its previous item.
    FileDate date;
    ASSERT_TRUE(date.setDate(mail(local(2015, 5, 5))));
    // The answer is about the span held, not about the item: 5 May 2015 from the mail is still
    // usable, so this gives true although the journal item's 2010 dates were not taken.
    EXPECT_TRUE(date.setDate(saved(QStringLiteral("JournalItem"), local(2010, 1, 1), local(2010, 1, 2))));
    EXPECT_EQ(text(date.first()), text(at(2015, 5, 5)));
}

// Both limits are exclusive. With a bound of 2010, 31 December 2009 is usable and 1 January 2010
// is not; at the other end 30 December 1899 at midnight is the zero date itself, and one second
// later is already usable.
TEST_F(FileDateTest, UsableDatesLieAfterTheZeroDateAndBeforeTheYearBound)
{
    const struct
    {
        QDateTime received;
        qint16 yearBound;
        bool usable;
    } cases[] = {
        { local(2999, 12, 31, 23, 59, 59), 3000, true }, { local(3000, 1, 1), 3000, false },
        { local(2009, 12, 31), 2010, true }, { local(2010, 1, 1), 2010, false }, { local(1899, 12, 30), 3000, false },
        { local(1899, 12, 30, 0, 0, 1), 3000, true }, { local(1800, 6, 1), 3000, false },
        { QDateTime(), 3000, false }, // no received time reads 1 January 4501
    };
    for (const auto& c : cases) {
        // Set anew for each case, before setDate, which judges the date against it.
        EngineProcessValues::setYearBound(c.yearBound);
        FileDate date;
        EXPECT_EQ(date.setDate(mail(c.received)), c.usable) << qPrintable(c.received.toString(Qt::ISODate));
    }
}

TEST_F(FileDateTest, TasksByDueDateCreationTimeOrSeries)
{
    const QDateTime created = local(2010, 3, 4, 5, 6, 7);
    auto task = [&](const std::function<void(outlook::TaskItem&)>& fill) {
        // Modification is a day after creation, so a task without a due date shows that it falls
        // back on the creation time. The cast relies on the type name given here.
        return saved(QStringLiteral("TaskItem"), created, created.addDays(1),
            [&](Item& item) { fill(static_cast<outlook::TaskItem&>(item)); });
    };
    // A complete series is built with an end of 30 September 2020, yet its expected last date is 3
    // February: completion outweighs the pattern, and the task is filed by its due date alone.
    auto series = [&](bool complete, bool withEnd) {
        return task([&](outlook::TaskItem& t) {
            t.setDueDate(local(2020, 2, 3));
            t.setComplete(complete);
            // In Outlook's object model, asking for the pattern is what turns the item into a
            // series.
            auto pattern = t.getRecurrencePattern();
            pattern->setPatternStartDate(local(2020, 2, 3));
            if (withEnd)
                pattern->setPatternEndDate(local(2020, 9, 30));
        });
    };
    // Midnight on 1 January 4501 stands for no date. One second later counts as a real due date,
    // so the span takes it instead of the creation time, and setDate gives false because it lies
    // past the year bound. The span is filled in even then.
    const struct
    {
        const char* what;
        std::shared_ptr<Item> item;
        AutomationDate first;
        AutomationDate last;
        bool noEnd;
        bool usable;
    } cases[] = {
        { "due date", task([&](outlook::TaskItem& t) { t.setDueDate(local(2019, 7, 8)); }), at(2019, 7, 8),
            at(2019, 7, 8), false, true },
        { "no due date", task([](outlook::TaskItem&) {}), at(2010, 3, 4, 5, 6, 7), at(2010, 3, 4, 5, 6, 7), false,
            true },
        { "due 1 January 4501 with a time",
            task([&](outlook::TaskItem& t) { t.setDueDate(local(4501, 1, 1, 0, 0, 1)); }), at(4501, 1, 1, 0, 0, 1),
            at(4501, 1, 1, 0, 0, 1), false, false },
        { "complete series", series(true, true), at(2020, 2, 3), at(2020, 2, 3), false, true },
        { "series without end", series(false, false), at(2020, 2, 3), AutomationDate {}, true, true },
        { "series with end", series(false, true), at(2020, 2, 3), at(2020, 9, 30), false, true },
    };
    for (const auto& c : cases) {
        // A new object for each case, since a used one could pass on the span of the case before.
        FileDate date;
        EXPECT_EQ(date.setDate(c.item), c.usable) << c.what;
        EXPECT_EQ(text(date.first()), text(c.first)) << c.what;
        EXPECT_EQ(text(date.last()), text(c.last)) << c.what;
        EXPECT_EQ(date.noEndDate(), c.noEnd) << c.what;
    }
}

TEST_F(FileDateTest, AppointmentsByTheirOwnTimesOrTheirSeries)
{
    auto appointment = [&](bool recurring, bool withEnd) {
        return saved(QStringLiteral("AppointmentItem"), local(2021, 1, 1), local(2021, 1, 2), [&](Item& item) {
            auto& a = static_cast<outlook::AppointmentItem&>(item);
            a.setStart(local(2021, 3, 10, 9));
            a.setEnd(local(2021, 3, 10, 10));
            // Leaves before the pattern is asked for, because that call would make the single
            // appointment recurring.
            if (!recurring)
                return;
            auto pattern = a.getRecurrencePattern();
            pattern->setStartTime(local(2021, 3, 10, 9));
            pattern->setEndTime(local(2021, 3, 10, 10));
            if (withEnd)
                pattern->setPatternEndDate(local(2021, 6, 30));
        });
    };

    FileDate single;
    ASSERT_TRUE(single.setDate(appointment(false, false)));
    EXPECT_EQ(text(single.first()), text(at(2021, 3, 10, 9)));
    EXPECT_EQ(text(single.last()), text(at(2021, 3, 10, 10)));
    EXPECT_FALSE(single.noEndDate());

    FileDate ending;
    ASSERT_TRUE(ending.setDate(appointment(true, true)));
    EXPECT_EQ(text(ending.first()), text(at(2021, 3, 10, 9)));
    // The last date joins the pattern's end day with the time of day at which an occurrence ends:
    // 30 June and 10:00.
    EXPECT_EQ(text(ending.last()), text(at(2021, 6, 30, 10)));
    EXPECT_FALSE(ending.noEndDate());
    EXPECT_TRUE(ending.hitTest(at(2021, 4, 1), at(2021, 4, 30, 23, 59, 59)));
    EXPECT_FALSE(ending.hitTest(at(2021, 7, 1), at(2021, 7, 31)));

    FileDate open;
    ASSERT_TRUE(open.setDate(appointment(true, false)));
    EXPECT_EQ(text(open.first()), text(at(2021, 3, 10, 9)));
    // A series without end leaves the last date at zero, so noEndDate has to be read before last
    // is used as a limit.
    EXPECT_EQ(open.last(), AutomationDate {});
    EXPECT_TRUE(open.noEndDate());
    EXPECT_TRUE(open.hitTest(at(2021, 7, 1), at(2021, 7, 31)));
}

// Both ends belong to the span: a range hits when it starts no later than the last instant and
// ends no earlier than the first. The cases step one second outside, 8:59:59 and 10:00:01, to pin
// this down.
TEST_F(FileDateTest, SpansMeetWhenTheyShareAnInstant)
{
    FileDate span;
    span.setFirst(at(2021, 3, 10, 9));
    span.setLast(at(2021, 6, 30, 10));
    const AutomationDate before = at(2021, 3, 10, 8, 59, 59);
    const AutomationDate after = at(2021, 6, 30, 10, 0, 1);
    const struct
    {
        const char* what;
        AutomationDate from;
        AutomationDate to;
        bool hit;
    } cases[] = {
        { "the first instant alone", span.first(), span.first(), true },
        { "the last instant alone", span.last(), span.last(), true },
        { "one second before", before, before, false },
        { "one second after", after, after, false },
        { "a span ending on the first instant", at(2021, 1, 1), span.first(), true },
        { "a span starting on the last instant", span.last(), at(2021, 12, 31), true },
        { "a span around it", at(2020, 1, 1), at(2022, 1, 1), true },
        { "a span before it", at(2020, 1, 1), before, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(span.hitTest(c.from, c.to), c.hit) << c.what;

    FileDate unended;
    unended.setFirst(at(2021, 3, 10));
    // With one argument the test is for a single instant. The last date is still zero here, so 1
    // April 2021 lies after it and misses.
    EXPECT_FALSE(unended.hitTest(at(2021, 4, 1))) << "no end date and Last 0 hold nothing after the zero date";
    unended.setNoEndDate(true);
    EXPECT_TRUE(unended.hitTest(at(2050, 4, 1))) << "an open span reaches every later date";
    // The flag lifts the upper limit alone; a day before the first date still misses.
    EXPECT_FALSE(unended.hitTest(at(2021, 3, 9)));
}

TEST_F(FileDateTest, TheAutomationMembersByName)
{
    // Held by a shared pointer because the handle shares ownership, which the end of this test
    // relies on.
    auto date = std::make_shared<FileDate>();
    const ObjectHandle handle = date->handle();
    EXPECT_EQ(m_log->liveCount(QStringLiteral("FileDate/Stowlet")), 1);

    QVariantList args { OutlookItemVariant::wrap(mail(local(2015, 5, 5, 12))) };
    EXPECT_TRUE(handle.call(QStringLiteral("SetDate"), args).toBool());
    // An empty name reads the default member.
    EXPECT_EQ(handle.get(QString()).value<AutomationDate>(), at(2015, 5, 5, 12)) << "First is the default member";
    EXPECT_EQ(handle.get(QStringLiteral("Last")).value<AutomationDate>(), at(2015, 5, 5, 12));
    EXPECT_FALSE(handle.get(QStringLiteral("NoEndDate")).toBool());

    EXPECT_TRUE(handle.call(QStringLiteral("HitTest"), { QVariant::fromValue(at(2015, 5, 5, 12)) }).toBool())
        << "a missing last date is the first";
    EXPECT_TRUE(
        handle.call(QStringLiteral("HitTest"), { QVariant::fromValue(at(2015, 1, 1)), QStringLiteral("31/12/2015") })
            .toBool())
        << "the last date may be any value that holds a date";
    // Until here the span was the one instant of 5 May 2015 at 12:00. With the flag set and the
    // last date back at zero, a day in 2016 hits.
    handle.let(QStringLiteral("NoEndDate"), true);
    handle.let(QStringLiteral("Last"), QVariant::fromValue(AutomationDate {}));
    EXPECT_TRUE(handle.call(QStringLiteral("HitTest"), { QVariant::fromValue(at(2016, 1, 1)) }).toBool());
    EXPECT_TRUE(m_log->lines().isEmpty());

    // Gives up the test's own reference; the count stays at 1 until the handle goes as well.
    date.reset();
    EXPECT_EQ(m_log->liveCount(QStringLiteral("FileDate/Stowlet")), 1) << "the handle still holds it";
}

TEST_F(FileDateTest, FailuresAreLoggedAndGiveFalse)
{
    FileDate date;
    QVariant notAnItem(42);
    // A number is no object, which is logged as error 13; the empty variant below gives error 91
    // instead.
    EXPECT_FALSE(date.SetDate(notAnItem));
    QVariant nothing;
    EXPECT_FALSE(date.SetDate(nothing));
    auto gone = mail(local(2015, 5, 5));
    gone->deleteItem();
    EXPECT_FALSE(date.setDate(gone));
    // The span covers all of 2015, so the false from HitTest comes from the text that holds no
    // date and not from a miss.
    date.setFirst(at(2015, 1, 1));
    date.setLast(at(2015, 12, 31));
    EXPECT_FALSE(date.HitTest(at(2015, 1, 1), QStringLiteral("no date")));

    const QStringList lines = m_log->takeLines();
    // Stops the test on a wrong count, since the checks below index four lines. They follow the
    // order of the calls above.
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Stowlet FileDate.SetScope: Type mismatch (13)"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Stowlet FileDate.SetScope: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("(91)"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Stowlet FileDate.SetScope: "))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Stowlet FileDate.HitTest: Type mismatch (13)"));
}

TEST_F(FileDateTest, EveryInstanceIsCountedWhileItLives)
{
    {
        FileDate first;
        FileDate second;
        EXPECT_EQ(m_log->liveCount(QStringLiteral("FileDate/Stowlet")), 2);
    }
    EXPECT_EQ(m_log->liveCount(QStringLiteral("FileDate/Stowlet")), 0);
}

} // namespace
