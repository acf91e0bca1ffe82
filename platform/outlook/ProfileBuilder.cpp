/*
 * Fills the session's default folders with demo items whose texts and dates are computed from a
 * loop index rather than drawn at random. Each pass of build() makes 20 items: when() picks a
 * date, add() creates the item with its common fields and counts it, build() sets the fields of
 * its type, and the finish lambda saves it and sets its times. With the default of three passes
 * that gives 60 items.
 */
#include "platform/outlook/ProfileBuilder.h"

#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/ContactItem.h"
#include "platform/outlook/DistListItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/JournalItem.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/PostItem.h"
#include "platform/outlook/Recipients.h"
#include "platform/outlook/RecurrencePattern.h"
#include "platform/outlook/TaskItem.h"

#include <QFile>
#include <QTemporaryDir>

namespace qv::outlook {

// The application is shared, so it stays alive as long as the builder does.
ProfileBuilder::ProfileBuilder(const std::shared_ptr<Application>& application)
    : m_application(application)
{
}

// Spreads items over the three years before the reference time, a different day per item.
QDateTime ProfileBuilder::when(int index, int kind) const
{
    // The remainder is 0 to 1094, so the result lies 1 to 1095 days back and never on the
    // reference day. Index 2 with kind 20 gives 194 + 620 = 814, so 815 days. As 97 and 1095 share
    // no factor, the days within one kind repeat only after 1095 items.
    const int days = (index * 97 + kind * 31) % (3 * 365) + 1;
    const QDateTime base = m_now.addDays(-days);
    // The hour stays between 8 and 17. Index 2 with kind 20 gives 10:14:26.
    return QDateTime(base.date(), QTime(8 + (index + kind) % 10, (index * 7) % 60, (index * 13) % 60));
}

std::shared_ptr<Item> ProfileBuilder::add(
    const std::shared_ptr<Folder>& folder, const QString& typeName, int index, const QDateTime& at)
{
    // The position in this list is the number handed to items()->add(), so the order must not
    // change and a new name cannot simply be put in between.
    static const QStringList kinds = { QStringLiteral("MailItem"), QStringLiteral("AppointmentItem"),
        QStringLiteral("ContactItem"), QStringLiteral("TaskItem"), QStringLiteral("JournalItem"),
        QStringLiteral("NoteItem"), QStringLiteral("PostItem"), QStringLiteral("DistListItem") };
    std::shared_ptr<Item> item;
    const int kind = int(kinds.indexOf(typeName));
    if (kind >= 0) {
        item = folder->items()->add(kind);
    } else {
        // Types outside the list have no number to add them by, so they are created by name and
        // attached to the folder by hand.
        item = Item::create(typeName);
        item->attachToFolder(folder->store(), folder->folderId());
    }
    // The index counts from 0 and the text from 1: index 0 gives "MailItem 1".
    item->setSubject(QStringLiteral("%1 %2").arg(typeName).arg(index + 1));
    item->setBody(QStringLiteral("Demo %1 number %2.\nCreated by the profile builder.").arg(typeName).arg(index + 1));
    // Types without this property skip it, so for them the date passed in has no effect here.
    if (item->hasProperty(QStringLiteral("ReceivedTime")))
        item->setProperty(QStringLiteral("ReceivedTime"), at);
    // Counted when made; saving is left to the caller, once the fields of the type are set.
    ++m_counts[typeName];
    return item;
}

QMap<QString, int> ProfileBuilder::build()
{
    // The counts cover one call only. The items do not start over: a second call adds another full
    // set, though it reuses the Projects folder.
    m_counts.clear();
    const auto session = m_application->session();
    const auto inbox = session->getDefaultFolder(NameSpace::FolderInbox);
    auto projects = inbox->folders()->item(QStringLiteral("Projects"));
    if (!projects)
        projects = inbox->folders()->add(QStringLiteral("Projects"), 6);

    // The directory and the file in it are deleted when build() returns, so attachments have to be
    // added before then.
    QTemporaryDir scratch;
    const QString attachmentPath = scratch.path() + QStringLiteral("/notes.txt");
    {
        // The inner scope closes the file, which flushes its text to disk before a mail attaches
        // it.
        QFile file(attachmentPath);
        if (file.open(QIODevice::WriteOnly))
            file.write("An attachment of the demo profile.\n");
    }

    // Called last for each item, so that the save takes in the fields set before it. The created
    // and modified times are set after the save.
    auto finish = [](const std::shared_ptr<Item>& item, const QDateTime& created, const QDateTime& modified) {
        item->save();
        item->overrideTimes(created, modified);
    };

    // The variants follow from i: mail has three forms (i % 3), while categories and series ends
    // alternate (i % 2), so the full mix of mail repeats after six passes. The default three
    // passes show each mail form once.
    for (int i = 0; i < m_perKind; ++i) {
        const QDateTime at = when(i, 0);
        // Every third mail goes to Projects and gets no flag: with three passes that is the one
        // with i = 2.
        auto mail
            = std::static_pointer_cast<MailItem>(add(i % 3 == 2 ? projects : inbox, QStringLiteral("MailItem"), i, at));
        mail->setSenderName(QStringLiteral("sender%1@example.org").arg(i + 1));
        mail->recipients()->add(QStringLiteral("me@example.org"));
        if (i % 3 == 0) {
            mail->setFlagStatus(2);
            mail->setFlagRequest(QStringLiteral("Follow up"));
            mail->setFlagDueBy(at.addDays(7));
        } else if (i % 3 == 1) {
            mail->setFlagStatus(1);
            mail->attachments()->add(attachmentPath);
        }
        if (i % 2 == 1)
            mail->setCategories(QStringLiteral("Business, Personal"));
        finish(mail, at, at.addSecs(60));

        // Each type gets its own kind number from 1 to 9, which moves its date 31 days further
        // back. In the first pass the post lies 32 days before the reference time and the meeting
        // message 63.
        int kind = 1;
        for (const QString& type :
            { QStringLiteral("PostItem"), QStringLiteral("MeetingItem"), QStringLiteral("ReportItem"),
                QStringLiteral("TaskRequestItem"), QStringLiteral("TaskRequestAcceptedItem"),
                QStringLiteral("TaskRequestDeclineItem"), QStringLiteral("TaskRequestUpdateItem"),
                QStringLiteral("DocumentItem"), QStringLiteral("RemoteItem") }) {
            const QDateTime t = when(i, kind++);
            finish(add(inbox, type, i, t), t, t.addSecs(30));
        }

        const auto calendar = session->getDefaultFolder(NameSpace::FolderCalendar);
        // The kinds 20 to 60 used from here on lie clear of the 1 to 9 above, so each group gets
        // its own dates.
        const QDateTime start = when(i, 20);
        auto single
            = std::static_pointer_cast<AppointmentItem>(add(calendar, QStringLiteral("AppointmentItem"), i, start));
        single->setStart(start);
        single->setEnd(start.addSecs(3600));
        single->setReminderSet(true);
        finish(single, start.addDays(-1), start.addDays(-1));
        // The offset of 100 only keeps the subjects apart: the first pass makes "AppointmentItem
        // 1" and "AppointmentItem 101". From more than 100 passes on, the numbers would overlap.
        auto series = std::static_pointer_cast<AppointmentItem>(
            add(calendar, QStringLiteral("AppointmentItem"), 100 + i, start));
        // Start and end are set before the pattern is asked for, as a new pattern takes its first
        // day and times from them.
        series->setStart(start);
        series->setEnd(start.addSecs(1800));
        auto pattern = series->getRecurrencePattern();
        // Series of odd passes keep the new pattern's default, which is no end.
        if (i % 2 == 0)
            pattern->setPatternEndDate(QDateTime(start.date().addMonths(3), QTime(0, 0)));
        finish(series, start.addDays(-2), start.addDays(-2));

        const auto tasks = session->getDefaultFolder(NameSpace::FolderTasks);
        const QDateTime due = when(i, 30);
        // The four tasks of a pass share one due time and are numbered from 1, 101, 201 and 301:
        // dated, undated, complete and recurring.
        auto dated = std::static_pointer_cast<TaskItem>(add(tasks, QStringLiteral("TaskItem"), i, due));
        dated->setStartDate(QDateTime(due.date().addDays(-3), QTime(0, 0)));
        dated->setDueDate(QDateTime(due.date(), QTime(0, 0)));
        finish(dated, due.addDays(-5), due.addDays(-4));
        auto undated = std::static_pointer_cast<TaskItem>(add(tasks, QStringLiteral("TaskItem"), 100 + i, due));
        finish(undated, due.addDays(-6), due.addDays(-6));
        auto done = std::static_pointer_cast<TaskItem>(add(tasks, QStringLiteral("TaskItem"), 200 + i, due));
        done->setDueDate(QDateTime(due.date(), QTime(0, 0)));
        done->setComplete(true);
        done->setDateCompleted(due);
        finish(done, due.addDays(-7), due);
        auto recurring = std::static_pointer_cast<TaskItem>(add(tasks, QStringLiteral("TaskItem"), 300 + i, due));
        recurring->setStartDate(QDateTime(due.date(), QTime(0, 0)));
        // Odd passes give a completed series that ends after two months, even ones an open series
        // without an end.
        recurring->setComplete(i % 2 == 1);
        auto taskPattern = recurring->getRecurrencePattern();
        if (i % 2 == 1)
            taskPattern->setPatternEndDate(QDateTime(due.date().addMonths(2), QTime(0, 0)));
        finish(recurring, due.addDays(-8), due.addDays(-8));

        const auto contacts = session->getDefaultFolder(NameSpace::FolderContacts);
        // One date serves both the contact and the distribution list of a pass; only their
        // modified times differ.
        const QDateTime met = when(i, 40);
        auto contact = std::static_pointer_cast<ContactItem>(add(contacts, QStringLiteral("ContactItem"), i, met));
        contact->setFullName(QStringLiteral("Contact Person %1").arg(i + 1));
        contact->setEmail1Address(QStringLiteral("person%1@example.org").arg(i + 1));
        finish(contact, met, met.addDays(30));
        auto list = std::static_pointer_cast<DistListItem>(add(contacts, QStringLiteral("DistListItem"), i, met));
        list->setDlName(QStringLiteral("Team %1").arg(i + 1));
        finish(list, met, met.addDays(10));

        const QDateTime noted = when(i, 50);
        finish(add(session->getDefaultFolder(NameSpace::FolderNotes), QStringLiteral("NoteItem"), i, noted), noted,
            noted.addSecs(600));
        const QDateTime logged = when(i, 60);
        auto journal = std::static_pointer_cast<JournalItem>(
            add(session->getDefaultFolder(NameSpace::FolderJournal), QStringLiteral("JournalItem"), i, logged));
        journal->setStart(logged);
        journal->setEnd(logged.addSecs(900));
        journal->setType(QStringLiteral("Phone call"));
        finish(journal, logged, logged.addSecs(900));
    }
    return m_counts;
}

} // namespace qv::outlook
