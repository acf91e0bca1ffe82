/*
 * Prepares and changes the mail profile that the scenarios run on. Each method that touches the
 * profile opens its own application session and quits it before returning, so only plain paths,
 * counts and keys leave it. The keys are made as the archive reader makes them, so a test can find
 * the same items again among the sources and copies it reads.
 */
#include "tests/support/ScenarioProfile.h"

#include "tests/support/ScenarioArchive.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/AppointmentItem.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/ProfileBuilder.h"
#include "platform/outlook/TaskItem.h"

namespace qv::test {

namespace {

    // Goes through all sub-folders, whatever kind they hold, and returns the number of items
    // changed at every level. The body is not part of the key, so an edited item is still found
    // under the same key.
    int editIn(const std::shared_ptr<outlook::Folder>& folder, const QSet<QString>& keys, const QString& body)
    {
        int changed = 0;
        const auto below = folder->folders();
        for (int i = 1; i <= below->count(); ++i)
            changed += editIn(below->item(i), keys, body);
        const auto items = folder->items();
        for (const auto& item : *items) {
            if (!keys.contains(ScenarioArchive::keyOf(*item)))
                continue;
            item->setBody(body);
            item->save();
            ++changed;
        }
        return changed;
    }

} // namespace

// A variable that is unset, not a number, zero or negative gives the fallback.
int ScenarioProfile::sizeFromEnvironment(const char* variable, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value > 0 ? value : fallback;
}

int ScenarioProfile::build(int itemsPerKind)
{
    const auto application = outlook::Application::create();
    outlook::ProfileBuilder builder(application);
    builder.setItemsPerKind(itemsPerKind);
    int total = 0;
    // The builder answers with several counts, and their sum is returned.
    for (const int count : builder.build())
        total += count;
    application->quit();
    return total;
}

QMap<int, QString> ScenarioProfile::defaultFolderPaths(const QList<int>& folderTypes)
{
    const auto application = outlook::Application::create();
    QMap<int, QString> paths;
    for (const int type : folderTypes)
        paths.insert(type, application->session()->getDefaultFolder(type)->folderPath());
    application->quit();
    return paths;
}

int ScenarioProfile::edit(const QList<int>& folderTypes, const QSet<QString>& keys, const QString& body)
{
    const auto application = outlook::Application::create();
    int changed = 0;
    for (const int type : folderTypes)
        changed += editIn(application->session()->getDefaultFolder(type), keys, body);
    application->quit();
    return changed;
}

QPair<QString, QStringList> ScenarioProfile::makeImportFolder(int count)
{
    const auto application = outlook::Application::create();
    // The mailbox is the first store, and the index starts at 1.
    const auto mailbox = application->session()->folders()->item(1);
    const auto folder = mailbox->folders()->add(QStringLiteral("Imported"), outlook::NameSpace::FolderInbox);
    QStringList keys;
    for (int i = 0; i < count; ++i) {
        // The cast relies on the folder having been made with the inbox type, so that a new item
        // in it is a mail.
        const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(folder->items()->add());
        mail->setSubject(QStringLiteral("Imported %1").arg(i));
        mail->setBody(QStringLiteral("imported body %1").arg(i));
        // Spreads the mails over three years and twelve months, always on the 10th: number 13 gets
        // 2021 + 1 and month 1 + 1, so 10 February 2022.
        mail->setReceivedTime(QDateTime(QDate(2021 + i % 3, 1 + i % 12, 10), QTime(8, 0)));
        mail->save();
        // The subject is part of the key, so the key is taken after it is set. The numbered
        // subjects keep the keys apart even for mails made within the same second.
        keys << ScenarioArchive::keyOf(*mail);
    }
    const QString path = folder->folderPath();
    application->quit();
    return { path, keys };
}

QStringList ScenarioProfile::addOpenSeries()
{
    const auto application = outlook::Application::create();
    const auto session = application->session();
    // Starting two years back from today makes the series begin in an earlier year whenever the
    // test runs.
    const QDateTime begins(QDate::currentDate().addYears(-2), QTime(9, 0));
    const auto appointment = std::static_pointer_cast<outlook::AppointmentItem>(
        session->getDefaultFolder(outlook::NameSpace::FolderCalendar)->items()->add());
    appointment->setSubject(QStringLiteral("Open series"));
    appointment->setStart(begins);
    appointment->setEnd(begins.addSecs(1800));
    // The returned pattern is not used: the call is made for its effect on the item, before the
    // save, and no end is set on the pattern. The task below is handled the same way.
    appointment->getRecurrencePattern();
    appointment->save();
    const auto task = std::static_pointer_cast<outlook::TaskItem>(
        session->getDefaultFolder(outlook::NameSpace::FolderTasks)->items()->add());
    task->setSubject(QStringLiteral("Open task series"));
    // The task starts on the same day as the appointment, but at midnight.
    task->setStartDate(QDateTime(begins.date(), QTime(0, 0)));
    task->getRecurrencePattern();
    task->save();
    const QStringList keys { ScenarioArchive::keyOf(*appointment), ScenarioArchive::keyOf(*task) };
    application->quit();
    return keys;
}

} // namespace qv::test
