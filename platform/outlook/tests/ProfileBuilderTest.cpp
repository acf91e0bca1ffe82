/*
 * Builds a profile with two items per kind around a fixed reference time, then checks the counts
 * that build() returns and reads the calendar, task and inbox folders back through restrict
 * filters.
 */
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/ProfileBuilder.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"

using namespace qv::outlook;

class ProfileBuilderTest : public OutlookFixture
{
};

TEST_F(ProfileBuilderTest, buildsItemsOfEveryKindWithRecurringSeries)
{
    ProfileBuilder builder(m_app);
    builder.setReferenceTime(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    builder.setItemsPerKind(2);
    const auto counts = builder.build();
    for (const char* type : { "MailItem", "PostItem", "AppointmentItem", "MeetingItem", "TaskItem", "TaskRequestItem",
             "TaskRequestAcceptedItem", "TaskRequestDeclineItem", "TaskRequestUpdateItem", "ContactItem",
             "DistListItem", "NoteItem", "JournalItem", "DocumentItem", "ReportItem", "RemoteItem" })
        EXPECT_GE(counts.value(QLatin1String(type)), 2) << type;

    const auto calendar = m_session->getDefaultFolder(NameSpace::FolderCalendar)->items();
    const auto series = calendar->restrict(QStringLiteral("[IsRecurring] = 'True'"));
    // Fatal on a mismatch, since the loop below relies on it: with exactly two series, both flags
    // can only become true if one series has an end date and the other has none.
    ASSERT_EQ(series->count(), 2);
    bool withEnd = false;
    bool withoutEnd = false;
    for (const auto& item : *series) {
        // The cast is unchecked; it relies on the filtered calendar holding appointments only.
        const auto pattern = std::static_pointer_cast<AppointmentItem>(item)->getRecurrencePattern();
        (pattern->noEndDate() ? withoutEnd : withEnd) = true;
    }
    EXPECT_TRUE(withEnd && withoutEnd);

    const auto tasks = m_session->getDefaultFolder(NameSpace::FolderTasks)->items();
    EXPECT_EQ(tasks->restrict(QStringLiteral("[IsRecurring] = 'True'"))->count(), 2);
    EXPECT_GE(tasks->restrict(QStringLiteral("[Complete] = 'True'"))->count(), 3);

    // Items carry historical dates, so age filters have something to select.
    const auto inbox = this->inbox()->items();
    // The fixture's en_GB locale puts the day first, so this is 1 June, the reference day, and not
    // 6 January: nothing may be modified after it.
    EXPECT_EQ(inbox->restrict(QStringLiteral("[LastModificationTime] > '01/06/2024'"))->count(), 0);
    EXPECT_GT(inbox->restrict(QStringLiteral("[ReceivedTime] < '01/06/2024'"))->count(), 0);
    EXPECT_EQ(this->inbox()->folders()->item(QStringLiteral("Projects"))->items()->count(), 0);
}
