// The archive set up again over the folder its earlier configuration filled, as the quick setup does
// (a clear, then the same configuration written again), beside the archive never cleared. The same
// mailbox, with items of every kind the item layer names over three years, goes through three rigs
// on the real servers of a private bus, one after the other, each with its own mailbox and store
// folder:
//   - never cleared: filed, then filed twice more;
//   - cleared and set up again over the same folder after the first filing, then filed twice;
//   - the same, while another program holds one period store file through the first run after the
//     new setup.
// Each rig then purges everything eligible, the items given back the modification times they were
// made with (the filing's stamp makes a source new), so that every kind has items old enough to
// purge. Every rig purges the same items as the rig never
// cleared, no store holds two copies of one content, and no agent counts an item as waiting once a
// run has found every item held.
#include "tests/endtoend/ScenarioFixture.h"
#include "tests/support/BusServices.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"

#include "platform/outlook/Application.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/ProfileBuilder.h"
#include "platform/outlook/Store.h"

#include <QDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// Enough of each kind that every kind has items old enough to purge, and that the period file
// held through a run holds contacts and lists, whose copies carry the item's identity.
const int s_itemsPerKind = 12;
const int s_runTimeoutMs = 180000;

enum class Rig { NeverCleared, SetUpAgain, SetUpAgainWhileHeld };

const char* nameOf(Rig rig)
{
    switch (rig) {
    case Rig::NeverCleared:
        return "never cleared";
    case Rig::SetUpAgain:
        return "set up again";
    case Rig::SetUpAgainWhileHeld:
        return "set up again while a period file is held";
    }
    return "";
}

// What a rig ends with.
struct Outcome
{
    // The purged items by type and subject (the creation time differs from rig to rig), counted.
    QMap<QString, int> purged;
    // The kinds of the items in the watched folders before the purge.
    QStringList kinds;
    QStringList doubles;
    QMap<QString, int> waiting;
    QMap<QString, int> changedSinceLastRun;
};

QString nameOfKey(const QString& key)
{
    return key.section(QLatin1Char('|'), 0, 1);
}

// Calls `visit` with every item in the folder and below it, and the path of the item's folder.
void forEachItem(const std::shared_ptr<outlook::Folder>& folder, const QString& where,
    const std::function<void(outlook::Item&, const QString&)>& visit)
{
    const auto below = folder->folders();
    for (int i = 1; i <= below->count(); ++i)
        forEachItem(below->item(i), where + QLatin1Char('/') + below->item(i)->name(), visit);
    const auto items = folder->items();
    for (const auto& item : *items)
        visit(*item, where);
}

// The modification time of every item of the mailbox, by key.
QMap<QString, QDateTime> modificationTimes()
{
    QMap<QString, QDateTime> out;
    const auto application = outlook::Application::create();
    forEachItem(application->session()->folders()->item(1), {}, [&](outlook::Item& item, const QString&) {
        out.insert(ScenarioArchive::keyOf(item), item.lastModificationTime());
    });
    application->quit();
    return out;
}

// The mailbox's items given back the modification times they had, as a mail client that writes
// its items' times does: the filing's stamp of an item's identity made every stamped source new.
void setModificationTimes(const QMap<QString, QDateTime>& times)
{
    const auto application = outlook::Application::create();
    forEachItem(application->session()->folders()->item(1), {}, [&](outlook::Item& item, const QString&) {
        const auto time = times.constFind(ScenarioArchive::keyOf(item));
        if (time != times.constEnd() && item.lastModificationTime() != *time)
            item.overrideTimes(item.creationTime(), *time);
    });
    application->quit();
}

// Every copy in every period store file of the folder, read from the files themselves (a cleared
// configuration's files are attached to no session): no store folder holds two copies of an item
// with one content, nor does the archive, but for the appointments and tasks whose span reaches
// several periods.
QStringList doublesIn(const QString& storePath)
{
    QMap<QString, int> inStore;
    QMap<QString, QStringList> inArchive;
    const QDir folder(storePath);
    for (const QString& name : folder.entryList({ QStringLiteral("*.pst") }, QDir::Files, QDir::Name)) {
        const auto store = outlook::Store::open(folder.filePath(name), false, false);
        forEachItem(outlook::Folder::create(store, store->rootFolderId()), name,
            [&](outlook::Item& item, const QString& where) {
                const QString content = ScenarioArchive::keyOf(item) + QLatin1Char('|') + item.body() + QLatin1Char('|')
                    + item.categories();
                ++inStore[where + QLatin1Char('|') + content];
                if (item.typeName() != QLatin1String("AppointmentItem") && item.typeName() != QLatin1String("TaskItem"))
                    inArchive[content] << where;
            });
    }
    QStringList problems;
    for (auto it = inStore.cbegin(); it != inStore.cend(); ++it) {
        if (it.value() > 1)
            problems << QStringLiteral("%1 copies of %2").arg(it.value()).arg(it.key());
    }
    for (auto it = inArchive.cbegin(); it != inArchive.cend(); ++it) {
        if (it->size() > 1)
            problems << QStringLiteral("copies of %1 in %2").arg(it.key(), it->join(QStringLiteral(", ")));
    }
    return problems;
}

// A count by name, as a list that names each.
QStringList listed(const QMap<QString, int>& counted)
{
    QStringList out;
    for (auto it = counted.cbegin(); it != counted.cend(); ++it)
        out << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    return out;
}

// What `from` counts that `in` does not, or counts otherwise.
QStringList missingFrom(const QMap<QString, int>& in, const QMap<QString, int>& from)
{
    QStringList out;
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (in.value(it.key()) != it.value())
            out << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    }
    return out;
}

class SetUpAgainTest : public ScenarioFixture
{
protected:
    // The rig's own mailbox, store folder and backup folder, for the servers and for this process.
    void useFolders(Rig rig)
    {
        const QString home = qEnvironmentVariable("QV_TEST_HOME");
        const QString suffix = QString::number(int(rig));
        m_profile = QDir(home).filePath(QStringLiteral("profile-") + suffix);
        m_stores = QDir(home).filePath(QStringLiteral("stores-") + suffix);
        m_backup = QDir(home).filePath(QStringLiteral("backup-") + suffix);
        QDir().mkpath(m_profile);
        qputenv("QV_PROFILE_DIR", m_profile.toLocal8Bit());
        setServerEnvironment({ { QStringLiteral("QV_PROFILE_DIR"), m_profile } });
    }

    // The same items in every rig: the profile builder's items dated from one reference time.
    void buildProfile()
    {
        const auto application = outlook::Application::create();
        outlook::ProfileBuilder builder(application);
        builder.setReferenceTime(m_reference);
        builder.setItemsPerKind(s_itemsPerKind);
        const QMap<QString, int> made = builder.build();
        application->quit();
        // Every kind the item layer names is in the mailbox.
        for (const QString& typeName : outlook::Item::typeNames())
            EXPECT_GT(made.value(typeName), 0) << typeName.toStdString();
    }

    // The configuration written and the agents made over the rig's folders, as the setup does; the
    // engine let go.
    void setUp()
    {
        ScenarioEngine::configure(m_stores, m_backup);
        ASSERT_TRUE(engine.attach());
        engine.createAgents(ScenarioProfile::defaultFolderPaths(ScenarioChecks::watched().values()));
        letGo();
    }

    void clear()
    {
        ASSERT_TRUE(engine.attach());
        engine.root().Begin();
        engine.root().SetConfigured(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.root().Configured(); }, 30000));
        letGo();
    }

    void letGo()
    {
        engine.release();
        ASSERT_TRUE(QTest::qWaitFor([] { return !ScenarioEngine::running(); }, 30000));
    }

    // One filing of every agent, started as the control panel starts the engine; a run after an
    // agent's first is made due at once. The clock then passes the second after the run.
    void fileOnce(bool first)
    {
        ASSERT_TRUE(engine.attach());
        engine.start();
        if (!first)
            engine.dueAgain(true);
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs)) << s_log->lines().join(QLatin1Char('\n')).toStdString();
        passNewest();
        letGo();
    }

    // Every item the run changed was changed before its end.
    static void passNewest()
    {
        const QDateTime newest = QDateTime::currentDateTime();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTime() > newest.addSecs(2); }, 10000));
    }

    // The period store file of last year, which holds copies of every kind dated then.
    QString lastYearsFile() const
    {
        const QString year = QString::number(QDate::currentDate().year() - 1);
        for (const QString& name : QDir(m_stores).entryList({ QStringLiteral("*.pst") }, QDir::Files, QDir::Name)) {
            if (name.startsWith(year))
                return QDir(m_stores).filePath(name);
        }
        return {};
    }

    void runRig(Rig rig, Outcome& outcome)
    {
        SCOPED_TRACE(nameOf(rig));
        useFolders(rig);
        ASSERT_NO_FATAL_FAILURE(buildProfile());
        const QMap<QString, QDateTime> built = modificationTimes();
        ASSERT_TRUE(ConfigClient::attach());
        // A rig after the first starts from a cleared configuration, as a fresh one.
        if (rig != Rig::NeverCleared) {
            ASSERT_NO_FATAL_FAILURE(clear());
        }
        ASSERT_NO_FATAL_FAILURE(setUp());
        ASSERT_NO_FATAL_FAILURE(fileOnce(true));
        std::unique_ptr<OtherStoreProgram> holder;
        // The agents made again by the new setup file for the first time.
        const bool cleared = rig != Rig::NeverCleared;
        if (cleared) {
            ASSERT_NO_FATAL_FAILURE(clear());
            ASSERT_NO_FATAL_FAILURE(setUp());
        }
        if (rig == Rig::SetUpAgainWhileHeld) {
            const QString held = lastYearsFile();
            ASSERT_FALSE(held.isEmpty());
            // The held file holds copies of contacts, which the filing looks for by their identity.
            int contacts = 0;
            {
                const auto store = outlook::Store::open(held, false, false);
                forEachItem(outlook::Folder::create(store, store->rootFolderId()), {},
                    [&](outlook::Item& item, const QString&) {
                        contacts += item.typeName() == QLatin1String("ContactItem") ? 1 : 0;
                    });
            }
            ASSERT_GT(contacts, 0);
            holder = std::make_unique<OtherStoreProgram>(QStringLiteral("lock-exclusive"), held);
        }
        ASSERT_NO_FATAL_FAILURE(fileOnce(cleared));
        holder.reset();
        ASSERT_NO_FATAL_FAILURE(fileOnce(false));

        ASSERT_TRUE(engine.attach());
        for (const QString& agent : engine.agentNames())
            outcome.waiting.insert(agent, engine.agent(agent).UnfiledItems());
        // Nothing waits but what changed after the last run began (none here).
        const QMap<QString, qint32> changed = ScenarioChecks::changedSince(read(), QDateTime::currentDateTime());
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            outcome.changedSinceLastRun.insert(it.key(), it.value());
        letGo();
        outcome.doubles = doublesIn(m_stores);

        // The purge, the question answered "continue", of everything old enough: every item's
        // modification time as the profile made it.
        setModificationTimes(built);
        const ScenarioArchive before = read();
        for (const ScenarioArchive::Source& source : before.sources) {
            if (!outcome.kinds.contains(source.typeName))
                outcome.kinds << source.typeName;
        }
        outcome.kinds.sort();
        ASSERT_TRUE(engine.attach());
        engine.enablePurge();
        engine.start();
        ASSERT_TRUE(engine.waitForRun(s_runTimeoutMs));
        letGo();
        const ScenarioArchive after = read();
        EXPECT_EQ(ScenarioChecks::purgeProblems(before, after, {}), QStringList());
        const QMap<QString, ScenarioArchive::Source> left = after.sourcesByKey();
        for (const ScenarioArchive::Source& source : before.sources) {
            if (!left.contains(source.key))
                ++outcome.purged[nameOfKey(source.key)];
        }
    }

    const QDateTime m_reference = QDateTime::currentDateTime();
    QString m_profile;
    QString m_stores;
    QString m_backup;
};

// Faults guarded, after a clear and the same setup over the same folder: the purge looked for copies
// only in the new configuration's own stores, so that contacts, lists, notes and some posts and
// documents, whose copies the filing had found in the earlier stores, were never purged; a run that
// found every item held left the stores' watermarks where they were, so that every archived item
// counted as waiting and was read again by every run; and a period file another program held
// through the first run was passed over silently, so that its items were copied a second time.
TEST_F(SetUpAgainTest, EveryRigPurgesWhatTheRigNeverClearedPurgesWithOneCopyOfEachContentAndNothingWaiting)
{
    QMap<Rig, Outcome> outcomes;
    for (const Rig rig : { Rig::NeverCleared, Rig::SetUpAgain, Rig::SetUpAgainWhileHeld }) {
        Outcome outcome;
        ASSERT_NO_FATAL_FAILURE(runRig(rig, outcome));
        outcomes.insert(rig, outcome);
    }
    const Outcome& never = outcomes.value(Rig::NeverCleared);
    // Every kind the watched folders hold has items the rig never cleared purges, but remote
    // items, which are never filed and so never purged.
    QSet<QString> purgedKinds;
    for (auto it = never.purged.cbegin(); it != never.purged.cend(); ++it)
        purgedKinds.insert(it.key().section(QLatin1Char('|'), 0, 0));
    QStringList notPurged;
    for (const QString& kind : never.kinds) {
        if (!purgedKinds.contains(kind) && kind != QLatin1String("RemoteItem"))
            notPurged << kind;
    }
    EXPECT_EQ(notPurged, QStringList());
    for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) {
        SCOPED_TRACE(nameOf(it.key()));
        EXPECT_EQ(missingFrom(it->purged, never.purged), QStringList()) << "purged only by the rig never cleared";
        EXPECT_EQ(missingFrom(never.purged, it->purged), QStringList()) << "purged only by this rig";
        EXPECT_EQ(it->doubles, QStringList());
        EXPECT_EQ(listed(it->waiting), listed(it->changedSinceLastRun));
    }
}

} // namespace
