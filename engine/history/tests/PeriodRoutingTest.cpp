// The history's adds, imports, finds and deletes across its periods: which period covers a date,
// when a period is made, which periods a span or a gathering reaches, and the identity test.
#include "engine/history/PeriodRouting.h"

#include "engine/core/EngineProcessValues.h"
#include "engine/history/tests/PartialPeriod.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/UserProperties.h"
#include "platform/outlook/UserProperty.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <QStringList>

using namespace qv;

namespace {

using test::at;

// A period of a span that notes the operations it receives ("<name> <operation>") and answers
// them as told; its finds give one copy (the item itself).
class SpanPeriod : public test::PartialPeriod
{
public:
    // The calls list is held by reference, not copied: every period built by the fixture writes
    // into the fixture's one list, so the order of calls across periods is kept. The list must
    // outlive the period.
    SpanPeriod(QString name, AutomationDate first, AutomationDate last, QStringList& calls)
        : m_name(std::move(name))
        , m_first(first)
        , m_last(last)
        , m_calls(calls)
    {
    }

    // The answer to adds, imports and deletes alike. A test may change it between calls, as the
    // appointment test does through periods[1].
    bool accepts = true;
    bool findFails = false;

    FoundItems findItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>& item,
        const std::optional<FileSpan>&) override
    {
        // Noted before the failure check, so a find that fails still shows in the list of calls.
        m_calls.append(m_name + QStringLiteral(" Find") + itemFamilyName(family));
        if (findFails)
            return std::nullopt;
        // One copy for each period asked, so the size of a gathered result equals the number of
        // periods that answered.
        return QList { item };
    }
    bool addItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>&, const QString&,
        const std::optional<FileSpan>&) override
    {
        m_calls.append(m_name + QStringLiteral(" Add") + itemFamilyName(family));
        return accepts;
    }
    bool importItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>&, const QString&,
        const std::optional<FileSpan>&) override
    {
        m_calls.append(m_name + QStringLiteral(" Import") + itemFamilyName(family));
        return accepts;
    }
    bool deleteItem(ItemFamily family, const FilingContext&, const std::shared_ptr<outlook::Item>&,
        const std::optional<FileSpan>&) override
    {
        m_calls.append(m_name + QStringLiteral(" Delete") + itemFamilyName(family));
        return accepts;
    }

    // These two bounds are all that places the period in time. Both ends count as covered: an item
    // dated exactly at either one belongs to the period.
    AutomationDate firstEntry() override { return m_first; }
    AutomationDate lastEntry() override { return m_last; }
    // The rest plays no part here.
    void setParent(const std::weak_ptr<PeriodOwner>&) override { }
    void setMyRoot(const QString&) override { }
    qint16 index() override { return 0; }
    void setIndex(qint16) override { }
    QString folderName() override { return m_name; }
    qint64 fileSize() override { return 0; }
    void setFirstEntry(AutomationDate) override { }
    void setLastEntry(AutomationDate) override { }
    void setFolderFormat(const QString&) override { }
    QString fileName() override { return {}; }
    QString storedFileName() override { return {}; }
    QString fullFileName() override { return {}; }
    std::shared_ptr<outlook::Folder> rootFolder(bool) override { return nullptr; }
    void detachStore() override { }
    bool updateStructure() override { return true; }
    PeriodCheck check(QString&) override { return PeriodCheck::Valid; }
    bool adoptFile(const QString&) override { return false; }
    bool hasAgentStore(const QString&) override { return false; }
    qint64 agentItemsCount(const QString&) override { return 0; }
    AutomationDate fileWatermark(const QString&) override { return {}; }
    void deletePeriod() override { }
    ObjectHandle automationHandle() override { return {}; }

private:
    QString m_name;
    AutomationDate m_first;
    AutomationDate m_last;
    QStringList& m_calls;
};

// Three periods: 2025, 2026, and "late", which overlaps the second half of 2026.
class PeriodRoutingTest : public OutlookFixture
{
protected:
    // The base goes first, because item() files into the inbox that the base provides.
    void SetUp() override
    {
        OutlookFixture::SetUp();
        // This name is held for the whole process and must be the one item() gives its identity
        // property; with another name, items would count as never archived.
        EngineProcessValues::setIdentityPropertyName(QStringLiteral("StowletID"));
        // The order matters. "late" must follow "2026" for the August 2026 case to show that the
        // later of two covering periods wins, and tests reach "2026" as periods[1].
        periods = {
            period(QStringLiteral("2025"), at(2025, 1, 1), at(2025, 12, 31, 23, 59, 59)),
            period(QStringLiteral("2026"), at(2026, 1, 1), at(2026, 12, 31, 23, 59, 59)),
            period(QStringLiteral("late"), at(2026, 7, 1), at(2027, 6, 30, 23, 59, 59)),
        };
    }
    void TearDown() override
    {
        // Clears the process-wide identity name, so that it does not carry over into the next
        // test.
        EngineProcessValues::reset();
        OutlookFixture::TearDown();
    }

    std::shared_ptr<SpanPeriod> period(const QString& name, AutomationDate first, AutomationDate last)
    {
        return std::make_shared<SpanPeriod>(name, first, last, calls);
    }
    // Builds the object under test on three callbacks. The first two capture the fixture, so
    // changes a test makes to periods or canMake after this call still take effect; the routing
    // must not outlive the fixture.
    PeriodRouting routing()
    {
        return PeriodRouting(
            [this] {
                // The list is rebuilt at each call, element by element, because a QList of
                // SpanPeriod pointers does not convert to a QList of HistoryPeriod pointers.
                QList<std::shared_ptr<HistoryPeriod>> out;
                for (const auto& held : periods)
                    out.append(held);
                return out;
            },
            [this](AutomationDate date) -> std::shared_ptr<HistoryPeriod> {
                // Noted ahead of the refusal, so made lists the dates asked for, including those
                // for which no period came about.
                made.append(date);
                if (!canMake)
                    return nullptr;
                // The new period starts and ends at the requested instant. It covers nothing else,
                // so a later item of another date needs a period of its own.
                auto fresh = period(QStringLiteral("made"), date, date);
                // Joins the end of the fixture's list, so later calls see it too, and a test can
                // drop it again with removeLast().
                periods.append(fresh);
                return fresh;
            },
            [](const QString& agentName) { return FilingContext(agentName, {}, {}); });
    }
    // A saved item of the kind dated at the time (received, started or created there).
    std::shared_ptr<outlook::Item> item(
        const QString& typeName, const QDateTime& date, bool identity = true, const QDateTime& end = QDateTime())
    {
        // The item is attached to the inbox before it is saved, which is what lets the delete test
        // count it among the inbox's items.
        auto made = outlook::Item::create(typeName);
        made->attachToFolder(inbox()->store(), inbox()->folderId());
        made->setSubject(QStringLiteral("Subject"));
        // Kinds differ in the dates they carry, so each is set only where the item has it. A kind
        // with neither is dated by the times overridden at the end.
        if (made->hasProperty(QStringLiteral("ReceivedTime")))
            made->setProperty(QStringLiteral("ReceivedTime"), date);
        if (made->hasProperty(QStringLiteral("Start"))) {
            made->setProperty(QStringLiteral("Start"), date);
            // Without a valid end the item lasts one hour, which keeps it inside a single period
            // unless it starts close to a boundary.
            made->setProperty(QStringLiteral("End"), end.isValid() ? end : date.addSecs(3600));
        }
        if (identity) {
            // Outlook notes have no user properties, so a note's identity goes among its item
            // properties.
            const auto properties
                = typeName == QLatin1String("NoteItem") ? made->itemProperties() : made->userProperties();
            properties->add(QStringLiteral("StowletID"), outlook::UserProperties::Text, false)
                ->setValue(QStringLiteral("id"));
        }
        made->save();
        // Done after the save, so that the given times are the ones that stand. Creation and last
        // modification are the same unless the test has set lastModified.
        made->overrideTimes(date, lastModified.isValid() ? lastModified : date);
        return made;
    }
    // Hands over the calls since the last take and leaves the same list object empty, so the
    // references the periods hold stay good. Each check then sees only what came after the one
    // before.
    QStringList takeCalls() { return std::exchange(calls, {}); }

    test::ScopedErrorLog log;
    QStringList calls;
    QList<std::shared_ptr<SpanPeriod>> periods;
    QList<AutomationDate> made;
    // When false, the callback for new periods gives null, the case in which no period can be
    // made.
    bool canMake = true;
    // Invalid by default, which makes item() use the item's own date as its last modification too.
    QDateTime lastModified;
};

const QDateTime s_may2025(QDate(2025, 5, 1), QTime(12, 0));
// Lies in "2026" alone, since "late" begins on 1 July; the August date below lies in both.
const QDateTime s_march2026(QDate(2026, 3, 1), QTime(12, 0));
const QDateTime s_august2026(QDate(2026, 8, 1), QTime(12, 0));

TEST_F(PeriodRoutingTest, AnItemGoesToTheLastPeriodThatCoversItsDate)
{
    PeriodRouting routes = routing();
    struct Case
    {
        QDateTime date;
        const char* period;
    } cases[] = {
        { s_may2025, "2025" }, { QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "2026" }, // the first instant
        { QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "2025" }, // the last second
        { s_august2026, "late" }, // two cover it: the later one in the list
    };
    // One period per date is expected: the exact list would also show a second period being asked,
    // as "2026" would be for the August item.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        EXPECT_TRUE(routes.add("AddMailItem", ItemFamily::Mail, QStringLiteral("Mail"),
            item(QStringLiteral("MailItem"), c.date), QStringLiteral("S:Mail")));
        EXPECT_EQ(takeCalls(), QStringList { QString::fromLatin1(c.period) + QStringLiteral(" AddMailItem") });
    }
    // Every date was covered, so no period was requested in the whole loop.
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodRoutingTest, APeriodIsMadeWhenNoneCoversTheDate)
{
    PeriodRouting routes = routing();
    const QDateTime date(QDate(2030, 2, 3), QTime(10, 0));
    EXPECT_TRUE(routes.import("ImportNoteItem", ItemFamily::Note, QStringLiteral("Notes"),
        item(QStringLiteral("NoteItem"), date), QStringLiteral("S:Notes")));
    // The period is requested for the item's full time, 10:00, not for the start of its day. It
    // then receives the import itself.
    EXPECT_EQ(made, QList { at(2030, 2, 3, 10) });
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("made ImportNoteItem") });

    // When none can be made, the item's first date is logged in the short date form.
    canMake = false;
    // A year past the period just made, which covers only its one instant in 2030, so a new one is
    // needed and refused.
    const QDateTime later(QDate(2031, 2, 3), QTime(10, 0));
    EXPECT_FALSE(routes.add("AddGenericItem", ItemFamily::Generic, QStringLiteral("Mail"),
        item(QStringLiteral("PostItem"), later), QStringLiteral("S:Mail")));
    // The time of day is dropped from the message: an item of 10:00 is named by its date alone.
    // The expected text goes through the same formatter, so the test does not fix the layout of
    // the short form.
    EXPECT_EQ(log->takeLines(),
        QStringList { QStringLiteral("Stowlet History.AddGenericItem: Unable to create Period for Item dated: ")
            + DatePattern::format(at(2031, 2, 3), QStringLiteral("Short Date")) + QStringLiteral(" (0)") });
}

// A contact is matched by its last modification; the message names its creation date.
TEST_F(PeriodRoutingTest, AContactGoesToThePeriodOfItsLastModification)
{
    PeriodRouting routes = routing();
    // Creation falls in "2025" and modification in "2026", so the one call expected below tells
    // which of the two dates decides.
    lastModified = s_march2026;
    EXPECT_TRUE(routes.add("AddContactItem", ItemFamily::Contact, QStringLiteral("Contacts"),
        item(QStringLiteral("ContactItem"), s_may2025), QStringLiteral("S:Contacts")));
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("2026 AddContactItem") });
}

// An appointment goes to every period its span touches; a period is made for its start only when
// none covers that.
TEST_F(PeriodRoutingTest, AnAppointmentGoesToEveryPeriodItsSpanTouches)
{
    PeriodRouting routes = routing();
    const QDateTime newYearsEve(QDate(2025, 12, 31), QTime(22, 0));
    // "2026" refuses the item, yet the add succeeds: one period that accepts is enough, and a
    // refusal does not end the round.
    periods[1]->accepts = false;
    EXPECT_TRUE(routes.add("AddAppointmentItem", ItemFamily::Appointment, QStringLiteral("Calendar"),
        item(QStringLiteral("AppointmentItem"), newYearsEve, true, newYearsEve.addSecs(4 * 3600)),
        QStringLiteral("S:Calendar")));
    // Four hours from 22:00 on 31 December 2025 end at 02:00 on 1 January 2026, so both years are
    // touched. "late" begins in July and is not asked.
    EXPECT_EQ(takeCalls(),
        (QStringList { QStringLiteral("2025 AddAppointmentItem"), QStringLiteral("2026 AddAppointmentItem") }));
    // The start lies in "2025", so no period is needed for it.
    EXPECT_TRUE(made.isEmpty());

    // Starting before every period and ending in one: that one, and a period made for its start.
    const QDateTime early(QDate(2024, 12, 31), QTime(22, 0));
    EXPECT_TRUE(routes.add("AddAppointmentItem", ItemFamily::Appointment, QStringLiteral("Calendar"),
        item(QStringLiteral("AppointmentItem"), early, true, early.addSecs(4 * 3600)), QStringLiteral("S:Calendar")));
    // The existing period is served first, for the two hours that fall in 2025; the one made for
    // the start follows.
    EXPECT_EQ(takeCalls(),
        (QStringList { QStringLiteral("2025 AddAppointmentItem"), QStringLiteral("made AddAppointmentItem") }));
    EXPECT_EQ(made, QList { at(2024, 12, 31, 22) });

    // A period that cannot be made is logged; the item stays where a period took it.
    canMake = false;
    const QDateTime earlier(QDate(2023, 12, 31), QTime(22, 0));
    // Drops the period made for 31 December 2024, which this longer appointment would also touch.
    // "2025" is then the only one left to take it, so the success must come from there.
    periods.removeLast();
    EXPECT_TRUE(routes.add("AddAppointmentItem", ItemFamily::Appointment, QStringLiteral("Calendar"),
        item(QStringLiteral("AppointmentItem"), earlier, true, QDateTime(QDate(2025, 1, 1), QTime(1, 0))),
        QStringLiteral("S:Calendar")));
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(PeriodRoutingTest, FindsAskTheCoveringPeriodOrGatherOverPeriods)
{
    PeriodRouting routes = routing();
    // Without its identity an item was never archived: nobody is asked.
    const FoundItems none = routes.find("FindGenericItem", ItemFamily::Generic, QStringLiteral("Mail"),
        item(QStringLiteral("PostItem"), s_march2026, false));
    // Stops the test here if there is no answer, as the next line reads the list. An empty list
    // means nothing was found; a missing one means the find failed.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    // Mail has no identity test.
    EXPECT_EQ(routes
                  .find("FindMailItem", ItemFamily::Mail, QStringLiteral("Mail"),
                      item(QStringLiteral("MailItem"), s_march2026, false))
                  ->size(),
        1);
    // No calls were taken since the start, so this single entry also proves that the item without
    // identity reached no period.
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("2026 FindMailItem") });

    // No covering period: an empty list, nothing made.
    EXPECT_TRUE(routes
                    .find("FindNoteItem", ItemFamily::Note, QStringLiteral("Notes"),
                        item(QStringLiteral("NoteItem"), QDateTime(QDate(2030, 1, 1), QTime(0, 0))))
                    ->isEmpty());
    // Unlike an add or import, a find for an uncovered date does not ask for a new period.
    EXPECT_TRUE(made.isEmpty());

    // Appointments are looked for everywhere, contacts where the period ends after the item's date.
    EXPECT_EQ(routes
                  .find("FindAppointmentItem", ItemFamily::Appointment, QStringLiteral("Calendar"),
                      item(QStringLiteral("AppointmentItem"), s_march2026))
                  ->size(),
        3);
    // The item is dated at the very last second of "2025". That period's end is not after the
    // date, so it is left out and two copies remain, from "2026" and "late".
    EXPECT_EQ(routes
                  .find("FindContactItem", ItemFamily::Contact, QStringLiteral("Contacts"),
                      item(QStringLiteral("ContactItem"), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))))
                  ->size(),
        2);
    // Covers both finds above, with the periods asked in list order.
    EXPECT_EQ(takeCalls(),
        (QStringList { QStringLiteral("2025 FindAppointmentItem"), QStringLiteral("2026 FindAppointmentItem"),
            QStringLiteral("late FindAppointmentItem"), QStringLiteral("2026 FindContactItem"),
            QStringLiteral("late FindContactItem") }));

    // A period without an answer fails a gathering as a whole.
    periods[1]->findFails = true;
    EXPECT_FALSE(routes
                     .find("FindTaskItem", ItemFamily::Task, QStringLiteral("Tasks"),
                         item(QStringLiteral("TaskItem"), s_march2026))
                     .has_value());
    // The gathering stops at the failure: "late" is not asked, and the copy "2025" already gave is
    // dropped.
    EXPECT_EQ(takeCalls(), (QStringList { QStringLiteral("2025 FindTaskItem"), QStringLiteral("2026 FindTaskItem") }));
    // The log is first read here, so the count holds for the whole test: none of the finds that
    // gave an answer may add a line.
    EXPECT_EQ(log->takeLines().size(), 1);
}

TEST_F(PeriodRoutingTest, OnlyMailCopiesAreDeletedThroughTheirPeriod)
{
    PeriodRouting routes = routing();
    // The period only notes the request and says yes; the mail item itself stays in the inbox.
    EXPECT_TRUE(routes.deleteCopy(
        "DeleteMailItem", ItemFamily::Mail, QStringLiteral("Mail"), item(QStringLiteral("MailItem"), s_march2026)));
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("2026 DeleteMailItem") });
    // Outside every period: nothing is deleted.
    EXPECT_FALSE(routes.deleteCopy("DeleteMailItem", ItemFamily::Mail, QStringLiteral("Mail"),
        item(QStringLiteral("MailItem"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)))));

    // Any other copy is deleted itself, whatever its date.
    const auto post = item(QStringLiteral("PostItem"), QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    // Counted after the post was saved, so the post is included, along with the two mail items
    // from above.
    const int before = inbox()->items()->count();
    EXPECT_TRUE(routes.deleteCopy("DeleteGenericItem", ItemFamily::Generic, QStringLiteral("Mail"), post));
    EXPECT_EQ(inbox()->items()->count(), before - 1);
    // Also covers the mail item of 2030: no period was asked to delete it.
    EXPECT_TRUE(takeCalls().isEmpty());
    // A copy already gone is a failure.
    EXPECT_FALSE(routes.deleteCopy("DeleteNoteItem", ItemFamily::Note, QStringLiteral("Notes"), post));
    // One line for the whole test, as the log was not read before.
    EXPECT_EQ(log->takeLines().size(), 1);
}

} // namespace
