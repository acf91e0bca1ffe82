// Periods and their store files in a mail client profile of their own: creating a period makes,
// attaches and names its store and writes its structure record; a store keeps its display name
// when it is detached and attached again; existing files are adopted or refused (a refused file
// left byte for byte as it was); the load-time check keeps periods it cannot carry out and drops
// only those shown inconsistent; deleting a period renumbers the rest.
#include "engine/periods/Period.h"

#include "config/ConfigEntry.h"
#include "engine/core/EngineHistory.h"
#include "engine/core/EngineRoot.h"
#include "engine/core/Stowlet.h"
#include "engine/core/StowletServer.h"
#include "engine/history/History.h"
#include "engine/periods/tests/SessionRoot.h"
#include "tests/support/YearlyArchiveSettings.h"
#include "interfaces/ConfigClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/ItemText.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/runtime/AutomationDateTime.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestDates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

using namespace qv;

namespace {

using test::at;

const QString historyKey = QStringLiteral("Componants.Stowlet.History");
const QString periodsKey = historyKey + QStringLiteral(".Periods");
const QString subject = QStringLiteral("Stowlet Period Structure");

// The engine root as the archive model sees it: only its session matters here, and it can be
// made unreachable, as when the mail client cannot be started.
class StandInRoot : public test::SessionRoot
{
public:
    std::shared_ptr<outlook::NameSpace> nameSpace() override { return reachable ? session : nullptr; }

    bool reachable = true;
};

// A configuration entry that cannot be built: every member the record needs is missing.
class BrokenEntry : public AutomationObject
{
    Q_OBJECT
};

class PeriodStoreTest : public OutlookFixture
{
protected:
    void SetUp() override
    {
        OutlookFixture::SetUp();
        registerEntries();
        tree->SetName(QStringLiteral("Root"), false);
        ConfigClient::attachTo(tree->handle());
        test::writeYearlyArchiveSettings(*tree, historyKey, storePath(), backupPath());
        root->session = m_session;
        load();
    }
    void TearDown() override
    {
        if (history)
            history->Delete();
        history.reset();
        ConfigClient::detach();
        OutlookFixture::TearDown();
    }

    // The period's store file lost while the engine runs: a post named `subject` is saved in the
    // store, the store leaves the session, the file is copied to its backup path when asked, and
    // removed. Gives the backup copy's digest (empty without one).
    QByteArray loseStoreFile(const std::shared_ptr<Period>& period, const QString& subject, bool withBackup)
    {
        const QString file = period->fullFileName();
        const QString backup = period->fullBackupFileName();
        const auto item = period->Folder(false)->items()->add(outlook::Folder::PostItems);
        item->setSubject(subject);
        item->save();
        m_session->removeStore(m_session->storeFolder(file));
        if (withBackup) {
            EXPECT_TRUE(QFile::copy(file, backup));
        }
        const QByteArray backedUp = withBackup ? digest(backup) : QByteArray();
        EXPECT_TRUE(QFile::remove(file));
        return backedUp;
    }
    static int countWithSubject(const std::shared_ptr<outlook::Folder>& folder, const QString& subject)
    {
        return folder->items()->restrict(outlook::Filter::compare(QStringLiteral("Subject"), "=", subject))->count();
    }

    static void registerEntries()
    {
        AutomationBus::instance().registerClass(
            QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return std::make_shared<ConfigEntry>(); });
    }

    QString storePath() const { return path(QStringLiteral("stores")); }
    QString backupPath() const { return path(QStringLiteral("backup")); }
    QString storeFile(const QString& name) const { return storePath() + QLatin1Char('/') + name; }
    void set(const QString& key, const QVariant& value)
    {
        tree->SetContent(value, historyKey + QLatin1Char('.') + key);
    }
    bool exists(const QString& reference) const { return bool(ConfigClient::root().Entry(reference)); }

    // The engine ends and its session with it; a new session is opened as at the next start (the
    // history is loaded by load()).
    void endSession()
    {
        if (history)
            history->Delete();
        history.reset();
        m_app->quit();
    }
    void startSession()
    {
        m_app = outlook::Application::create();
        m_session = m_app->getNamespace(QStringLiteral("MAPI"));
        root->session = m_session;
    }

    // The history as the engine loads it at start.
    void load()
    {
        if (history)
            history->Delete();
        history = std::make_shared<History>();
        history->setParent(root);
        history->setMyRoot(historyKey);
    }

    std::shared_ptr<Period> held(int number) const
    {
        return toHandle(history->periods()->find(QString::number(number))).localAs<Period>();
    }
    std::shared_ptr<Period> create(int year)
    {
        return std::dynamic_pointer_cast<Period>(history->CreateNewPeriod(at(year, 6, 15)));
    }

    // The structure records in a store's root folder.
    QList<std::shared_ptr<outlook::Item>> records(const std::shared_ptr<outlook::Folder>& folder) const
    {
        QList<std::shared_ptr<outlook::Item>> found;
        const auto items = folder->items()->restrict(outlook::Filter::compare(QStringLiteral("Subject"), "=", subject));
        for (const auto& item : *items)
            found << item;
        return found;
    }

    static QByteArray digest(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // The rollback journal of a writer's first transaction on a new, empty file, as it lies beside
    // the file until the commit is done.
    QByteArray journalOfANewFile() const
    {
        const QString file = path(QStringLiteral("new.db"));
        QByteArray journal;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            // Pages spill into the file before the commit, the journal synced first.
            EXPECT_TRUE(query.exec(QStringLiteral("PRAGMA cache_size=10")));
            EXPECT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
            EXPECT_TRUE(query.exec(QStringLiteral("CREATE TABLE t(x)")));
            for (int i = 0; i < 100; ++i)
                EXPECT_TRUE(query.exec(QStringLiteral("INSERT INTO t VALUES (zeroblob(2000))")));
            QFile copy(file + QStringLiteral("-journal"));
            if (copy.open(QIODevice::ReadOnly))
                journal = copy.readAll();
            EXPECT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        return journal;
    }

    QStringList periodEntries() const
    {
        QStringList names;
        if (const ConfigEntryRef list = ConfigClient::root().Entry(periodsKey)) {
            for (const ConfigEntryRef& child : list.ConfigEntries())
                names << child.Name();
        }
        return names;
    }

    test::ScopedErrorLog log;
    std::shared_ptr<ConfigEntry> tree = ConfigEntry::make();
    std::shared_ptr<StandInRoot> root = std::make_shared<StandInRoot>();
    std::shared_ptr<History> history;
};

TEST_F(PeriodStoreTest, CreatingAPeriodMakesAndAttachesItsStoreWithAStructureRecord)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    EXPECT_EQ(period->index(), 1);
    EXPECT_EQ(held(1), period);
    EXPECT_EQ(period->firstEntry(), at(2007, 1, 1));
    EXPECT_EQ(period->lastEntry(), at(2007, 12, 31, 23, 59, 59));
    EXPECT_EQ(period->folderFormat(), QStringLiteral("File-'@yyyy'"));

    const QString file = period->fullFileName();
    EXPECT_EQ(file, storeFile(period->fileName()));
    EXPECT_TRUE(period->fileName().startsWith(QStringLiteral("20070101000000-20071231235959-")));
    EXPECT_TRUE(QFileInfo(file).isFile());
    const auto folder = m_session->storeFolder(file);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), QStringLiteral("File-2007"));
    EXPECT_EQ(period->Folder(false)->entryID(), folder->entryID());

    // One record, a post item whose text is the period's tree with its four keys in order.
    auto found = records(folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->typeName(), QStringLiteral("PostItem"));
    outlook::ItemText text;
    text.attach(found.first());
    const auto made = ConfigEntry::make();
    const ConfigEntryRef record(made->handle());
    record.SetXML(text.text());
    EXPECT_EQ(record.Name(), QStringLiteral("Period"));
    QStringList names;
    for (const ConfigEntryRef& child : record.ConfigEntries())
        names << child.Name();
    EXPECT_EQ(names, (QStringList { "FirstEntry", "LastEntry", "ReferenceDate", "FolderFormat" }));
    EXPECT_EQ(record.GetContent(QStringLiteral("ReferenceDate")), QVariant::fromValue(at(2000, 1, 1)));
    EXPECT_TRUE(text.text().contains(QStringLiteral("31 Dec 2007 23:59:59")));

    // Writing it again still leaves one, with the current folder format.
    EXPECT_TRUE(period->UpdateStructure());
    found = records(folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(period->Validate());
    EXPECT_EQ(log->takeLines(), QStringList());

    // A second period of another year gets its own store, listed after the first.
    const auto next = create(2008);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index(), 2);
    EXPECT_EQ(m_session->folders()->count(), 3);
    EXPECT_EQ(m_session->folders()->item(3)->name(), QStringLiteral("File-2008"));
    EXPECT_TRUE(history->IsPeriodFile(next->fileName()));
    EXPECT_FALSE(history->IsPeriodFile(next->fileName().toUpper()));
}

TEST_F(PeriodStoreTest, DetachingAndAttachingAgainKeepsTheDisplayName)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString file = period->fullFileName();
    m_session->removeStore(m_session->storeFolder(file));
    EXPECT_FALSE(period->Folder(false));
    EXPECT_FALSE(m_session->storeFolder(file));

    // The name lives in the store file: attached by hand, it comes back under it.
    m_session->addStore(file);
    EXPECT_EQ(m_session->storeFolder(file)->name(), QStringLiteral("File-2007"));
    EXPECT_TRUE(period->Folder(false));

    // Out of the session, Folder attaches the same file again rather than making another.
    m_session->removeStore(m_session->storeFolder(file));
    const auto back = period->Folder();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->storeFilePath(), file);
    EXPECT_EQ(back->name(), QStringLiteral("File-2007"));
    EXPECT_EQ(records(back).size(), 1);
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A store is known by its file: a period whose store is attached under another name gets its own
// store named again, and a store attached after it keeps its name and its place.
TEST_F(PeriodStoreTest, OnlyThePeriodsOwnStoreIsNamed)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString file = period->fullFileName();
    m_session->storeFolder(file)->setName(QStringLiteral("Renamed"));
    m_session->addStore(path(QStringLiteral("other.pst")));
    const auto other = m_session->storeFolder(path(QStringLiteral("other.pst")));
    other->setName(QStringLiteral("Other"));

    EXPECT_FALSE(period->Folder(false));
    const auto named = period->Folder();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->storeFilePath(), file);
    EXPECT_EQ(named->name(), QStringLiteral("File-2007"));
    const auto otherNow = m_session->storeFolder(path(QStringLiteral("other.pst")));
    ASSERT_TRUE(otherNow);
    EXPECT_EQ(otherNow->name(), QStringLiteral("Other"));
    EXPECT_EQ(m_session->folders()->count(), 3);
}

TEST_F(PeriodStoreTest, AMissingFileComesBackFromItsBackupOnlyWhileNoStoreOfThePeriodIsAttached)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString file = period->fullFileName();
    const QString backup = period->fullBackupFileName();
    m_session->removeStore(m_session->storeFolder(file));
    ASSERT_TRUE(QFile::copy(file, backup));

    // Attached and live, with its file gone from the store path: the backup is not brought in,
    // whether the store shows under the period's name or under another.
    m_session->addStore(file);
    const QString moved = file + QStringLiteral(".moved");
    for (const QString& name : { QStringLiteral("File-2007"), QStringLiteral("Renamed") }) {
        m_session->storeFolder(file)->setName(name);
        ASSERT_TRUE(QFile::rename(file, moved));
        EXPECT_EQ(bool(period->Folder(false)), name == QStringLiteral("File-2007"));
        EXPECT_FALSE(QFile::exists(file)) << name.toStdString();
        ASSERT_TRUE(QFile::rename(moved, file));
    }

    // Out of the session: the backup copy comes back and is attached.
    m_session->removeStore(m_session->storeFolder(file));
    ASSERT_TRUE(QFile::remove(file));
    const auto restored = period->Folder(false);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(restored->storeFilePath(), file);
    EXPECT_EQ(digest(file), digest(backup));
}

// A store file that goes missing while the engine runs: the lookup that may create the store
// brings the backup copy back with its items instead of making an empty store, and leaves the
// backup copy as it was; without a backup copy it makes a new, empty store.
TEST_F(PeriodStoreTest, AStoreAskedForWhileItsFileIsMissingComesBackFromItsBackup)
{
    const QString archived = QStringLiteral("Archived");
    for (const bool withBackup : { true, false }) {
        SCOPED_TRACE(withBackup ? "backup copy" : "no backup copy");
        const auto period = create(withBackup ? 2007 : 2008);
        ASSERT_TRUE(period);
        const QString file = period->fullFileName();
        const QString backup = period->fullBackupFileName();
        const QByteArray backedUp = loseStoreFile(period, archived, withBackup);

        const auto back = period->Folder();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->storeFilePath(), file);
        EXPECT_EQ(back->name(), period->folderName());
        EXPECT_EQ(countWithSubject(back, archived), withBackup ? 1 : 0);
        EXPECT_EQ(QFile::exists(backup), withBackup);
        if (withBackup) {
            EXPECT_EQ(digest(backup), backedUp);
        }
    }
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A store file missing at load while its backup copy is there: the period is dropped, and the
// drop brings the backup copy back into the store path, from which the period is attached again
// with its items.
TEST_F(PeriodStoreTest, AStoreFileMissingAtLoadIsBroughtBackFromItsBackupWhenDropped)
{
    const QString archived = QStringLiteral("Archived");
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString name = period->fileName();
    const QString file = period->fullFileName();
    const QString backup = period->fullBackupFileName();
    const QByteArray backedUp = loseStoreFile(period, archived, true);

    load();
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Period dropped: ") + periodsKey
        + QStringLiteral(".1 - Failed to Synchronize File and folder Name")));
    log->takeLines();
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_FALSE(m_session->storeFolder(file));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(digest(file), backedUp);
    EXPECT_EQ(digest(backup), backedUp);

    ASSERT_TRUE(history->AttachPeriod(name));
    const auto back = held(1)->Folder(false);
    ASSERT_TRUE(back);
    EXPECT_EQ(countWithSubject(back, archived), 1);
}

TEST_F(PeriodStoreTest, AnExistingFileIsAdopted)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString name = period->fileName();
    history->dropPeriod(period);
    EXPECT_EQ(history->periods()->Count(), 0);
    EXPECT_FALSE(exists(periodsKey + QStringLiteral(".1")));
    EXPECT_FALSE(m_session->storeFolder(storeFile(name)));
    EXPECT_TRUE(QFile::exists(storeFile(name)));

    // Another folder format for the archive now: the adopted store is renamed after it.
    set(QStringLiteral("PeriodFormat"), QStringLiteral("Archive '@yyyy'"));
    ASSERT_TRUE(history->AttachPeriod(name));
    const auto adopted = held(1);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->fileName(), name);
    EXPECT_EQ(adopted->firstEntry(), at(2007, 1, 1));
    EXPECT_EQ(adopted->lastEntry(), at(2007, 12, 31, 23, 59, 59));
    EXPECT_EQ(adopted->folderFormat(), QStringLiteral("Archive '@yyyy'"));
    const auto folder = m_session->storeFolder(storeFile(name));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name(), QStringLiteral("Archive 2007"));
    ASSERT_EQ(records(folder).size(), 1);
    EXPECT_TRUE(adopted->Validate());
    // Adopting the name the period has already changes nothing.
    EXPECT_TRUE(adopted->SetFileName(name));

    // A file whose store is in the session already is adopted with the span its name carries.
    history->dropPeriod(adopted);
    m_session->addStore(storeFile(name));
    ASSERT_TRUE(history->AttachPeriod(name));
    EXPECT_EQ(held(1)->firstEntry(), at(2007, 1, 1));
    EXPECT_EQ(held(1)->lastEntry(), at(2007, 12, 31, 23, 59, 59));
    EXPECT_EQ(m_session->storeFolder(storeFile(name))->name(), QStringLiteral("Archive 2007"));
    EXPECT_EQ(records(m_session->storeFolder(storeFile(name))).size(), 1);
    EXPECT_EQ(m_session->folders()->count(), 2);
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodStoreTest, ANewPeriodReusesAFileOfItsSpan)
{
    const auto first = create(2007);
    ASSERT_TRUE(first);
    const QString name = first->fileName();
    history->dropPeriod(first);
    const auto again = create(2007);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->fileName(), name);
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files), QStringList { name });
    EXPECT_EQ(records(again->Folder()).size(), 1);
}

// Dropping an object that is not held, under a held period's number, leaves that period alone.
TEST_F(PeriodStoreTest, DroppingAPeriodThatIsNotHeldLeavesTheHeldOnes)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const auto stray = std::make_shared<Period>();
    stray->setParent(history);
    stray->setMyRoot(periodsKey + QStringLiteral(".1"));
    EXPECT_FALSE(history->Drop(QVariant::fromValue(stray->handle())));
    EXPECT_EQ(held(1), period);
    EXPECT_EQ(periodEntries(), QStringList { "1" });
    EXPECT_TRUE(m_session->storeFolder(period->fullFileName()));
    EXPECT_EQ(period->firstEntry(), at(2007, 1, 1));
}

// A refused file is left byte for byte as it was, nothing is attached or kept, and the held
// period's store stays in the session under its name.
TEST_F(PeriodStoreTest, ARefusedFileIsLeftAsItWas)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString own = period->fileName();
    const QString heldFile = period->fullFileName();

    // A copy of the held store under another name: same span, overlapping.
    const QString overlapping = QStringLiteral("20070101000000-20071231235959-20090101000000.pst");
    m_session->removeStore(m_session->storeFolder(heldFile));
    ASSERT_TRUE(QFile::copy(heldFile, storeFile(overlapping)));
    // A store of another archive, with another reference date in its record.
    const QString foreign = QStringLiteral("20100101000000-20101231235959-20110101000000.pst");
    {
        set(QStringLiteral("PeriodReferenceDate"), QVariant::fromValue(at(2001, 1, 1)));
        const auto other = create(2010);
        ASSERT_TRUE(other);
        m_session->removeStore(m_session->storeFolder(other->fullFileName()));
        ASSERT_TRUE(QFile::rename(other->fullFileName(), storeFile(foreign)));
        history->dropPeriod(other);
        set(QStringLiteral("PeriodReferenceDate"), QVariant::fromValue(at(2000, 1, 1)));
    }
    // A store without a record.
    const QString bare = QStringLiteral("20110101000000-20111231235959-20120101000000.pst");
    m_session->addStore(storeFile(bare));
    m_session->removeStore(m_session->storeFolder(storeFile(bare)));
    ASSERT_TRUE(period->Folder());
    log->takeLines();

    const struct
    {
        QString name;
        QString logged;
    } cases[] = {
        { overlapping, QStringLiteral("Period is conflicted: ") },
        { own, QStringLiteral("Period is conflicted: ") }, // the held period's own file, attached
        { foreign, QStringLiteral("Store belongs to another reference date: ") },
        { bare, QStringLiteral("Structure Entry is Nothing") },
        { QStringLiteral("../stores/") + overlapping, QStringLiteral("Store file name has a folder part: ") },
        { QStringLiteral("sub\\") + overlapping, QStringLiteral("Store file name has a folder part: ") },
        { QStringLiteral("Archive.pst"), QStringLiteral("Not a period store file name: ") },
        { QStringLiteral("20070101000000-20071231235959.pst"), QStringLiteral("Not a period store file name: ") },
        { QStringLiteral("20120101000000-20121231235959-20130101000000.pst"), QStringLiteral("File does not exist: ") },
    };
    QHash<QString, QByteArray> before;
    for (const QString& file : QDir(storePath()).entryList(QDir::Files))
        before.insert(file, digest(storeFile(file)));
    for (const auto& c : cases) {
        EXPECT_FALSE(history->AttachPeriod(c.name)) << c.name.toStdString();
        EXPECT_TRUE(log->hasLineContaining(c.logged))
            << c.name.toStdString() << log->lines().join(QLatin1Char('\n')).toStdString();
        log->takeLines();
        EXPECT_EQ(history->periods()->Count(), 1) << c.name.toStdString();
        EXPECT_EQ(periodEntries(), QStringList { "1" }) << c.name.toStdString();
        EXPECT_EQ(m_session->folders()->count(), 2) << c.name.toStdString();
        const auto heldFolder = m_session->storeFolder(heldFile);
        ASSERT_TRUE(heldFolder) << c.name.toStdString();
        EXPECT_EQ(heldFolder->name(), QStringLiteral("File-2007")) << c.name.toStdString();
    }
    for (auto file = before.cbegin(); file != before.cend(); ++file) {
        if (file.key() != own) {
            EXPECT_EQ(digest(storeFile(file.key())), file.value()) << file.key().toStdString();
        }
    }
    EXPECT_EQ(QDir(storePath()).entryList(QDir::Files).size(), before.size());
    EXPECT_EQ(held(1)->fileName(), own);
}

TEST_F(PeriodStoreTest, APeriodSurvivesAStartWithoutTheMailClient)
{
    ASSERT_TRUE(create(2007));
    ASSERT_TRUE(create(2008));
    const QString file = held(1)->fullFileName();

    root->reachable = false;
    load();
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_EQ(periodEntries(), (QStringList { "1", "2" }));
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
    log->takeLines();

    // The store path away for a moment is no reason to drop either.
    set(QStringLiteral("StorePath"), path(QStringLiteral("unplugged")));
    root->reachable = true;
    load();
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
    log->takeLines();

    set(QStringLiteral("StorePath"), storePath());
    load();
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_EQ(held(1)->fullFileName(), file);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// The engine's own root, whose session cannot be opened (the profile folder cannot be made),
// loads the archive at start and keeps every period.
TEST_F(PeriodStoreTest, APeriodSurvivesAnEngineStartWhileTheSessionCannotBeOpened)
{
    ASSERT_TRUE(create(2007));
    ASSERT_TRUE(create(2008));
    history->Delete();
    history.reset();

    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray profile = qgetenv("QV_PROFILE_DIR");
    qputenv("QV_PROFILE_DIR", (blocker.fileName() + QStringLiteral("/profile")).toLocal8Bit());
    StowletServer::reset();
    const auto engine = std::make_shared<Stowlet>([] { return std::make_shared<History>(); });
    const auto loaded = std::dynamic_pointer_cast<History>(engine->history());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->periods()->Count(), 2);
    EXPECT_EQ(periodEntries(), (QStringList { "1", "2" }));
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Stowlet.NameSpace: ")));
    engine->Delete();
    qputenv("QV_PROFILE_DIR", profile);
    log->takeLines();

    // With the session back, the same periods check out.
    load();
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A store file that another program holds locked when the engine starts shows nothing about its
// period: the period is kept as it is, with a line saying why, and checked again at the next load.
TEST_F(PeriodStoreTest, APeriodWhoseStoreIsLockedAtStartIsKeptAndCheckedAtTheNextLoad)
{
    ASSERT_TRUE(create(2007));
    ASSERT_TRUE(create(2008));
    const QString file = held(1)->fullFileName();
    const QByteArray before = digest(file);
    // The engine ends; another program takes the file before it starts again.
    endSession();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        startSession();
        load();
        EXPECT_EQ(history->periods()->Count(), 2);
        EXPECT_EQ(periodEntries(), (QStringList { "1", "2" }));
        EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
        EXPECT_TRUE(log->hasLineContaining(
            QStringLiteral("Period kept unchecked until the next load: Store file %1 is busy").arg(file)))
            << log->lines().join(QLatin1Char('\n')).toStdString();
        log->takeLines();
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(digest(file), before);

    load();
    EXPECT_EQ(history->periods()->Count(), 2);
    ASSERT_TRUE(held(1)->Folder(false));
    EXPECT_EQ(held(1)->Folder(false)->name(), QStringLiteral("File-2007"));
    EXPECT_EQ(log->takeLines(), QStringList());
}

// A store file left empty by a creation that stopped is made a store again, with its record, and
// the period goes on, at once or after a new start: a file empty on disk (a full disk), and one
// with the pages of its first commit and that commit's rollback journal beside them (a kill in the
// commit), which records a file that held nothing. A file with content that is no store is left
// as it is, and its period kept for a later check.
TEST_F(PeriodStoreTest, AnEmptyStoreFileIsMadeAgainAndADamagedOneLeftAlone)
{
    const QByteArray journal = journalOfANewFile();
    ASSERT_FALSE(journal.isEmpty());
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString file = period->fullFileName();
    const struct
    {
        const char* name;
        std::function<void()> leave;
    } stops[] = {
        { "empty", [&] { ASSERT_TRUE(QFile(file).resize(0)); } },
        { "killed in its first commit",
            [&] {
                QFile f(file + QStringLiteral("-journal"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                ASSERT_EQ(f.write(journal), journal.size());
            } },
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.name);
        const auto stopped = [&] {
            m_session->removeStore(m_session->storeFolder(file));
            stop.leave();
        };

        ASSERT_NO_FATAL_FAILURE(stopped());
        const auto root = held(1)->Folder(true);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name(), QStringLiteral("File-2007"));
        EXPECT_EQ(records(root).size(), 1);
        EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Empty store file replaced: ") + file));
        log->takeLines();

        ASSERT_NO_FATAL_FAILURE(stopped());
        load();
        EXPECT_EQ(history->periods()->Count(), 1);
        EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Empty store file replaced: ") + file));
        EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
        log->takeLines();
        EXPECT_GT(QFileInfo(file).size(), 0);
        ASSERT_TRUE(held(1)->Folder(false));
        EXPECT_TRUE(held(1)->Validate());
        EXPECT_EQ(log->takeLines(), QStringList());
    }

    endSession();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a store\n");
    }
    const QByteArray damaged = digest(file);
    startSession();
    load();
    EXPECT_EQ(history->periods()->Count(), 1);
    EXPECT_FALSE(log->hasLineContaining(QStringLiteral("Period dropped")));
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Period kept unchecked until the next load: ")));
    log->takeLines();
    EXPECT_FALSE(held(1)->Folder(true));
    log->takeLines();
    EXPECT_EQ(digest(file), damaged);
}

TEST_F(PeriodStoreTest, AnInconsistentPeriodIsDroppedWithItsReason)
{
    const auto first = create(2007);
    ASSERT_TRUE(first);
    ASSERT_TRUE(create(2008));
    ASSERT_TRUE(create(2009));
    const QString dropped = held(2)->fullFileName();
    const QString laterFile = held(3)->fileName();
    // Period 2's record no longer matches its keys.
    tree->SetContent(QVariant::fromValue(at(2008, 1, 2)), periodsKey + QStringLiteral(".2.FirstEntry"));

    load();
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Period dropped: ") + periodsKey + QStringLiteral(".2 - ")
        + QStringLiteral("Inconsistent Period data in system record: ")));
    log->takeLines();
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_FALSE(m_session->storeFolder(dropped));
    EXPECT_TRUE(QFile::exists(dropped));
    // The later period keeps its number while loading.
    EXPECT_EQ(periodEntries(), (QStringList { "1", "3" }));
    EXPECT_EQ(held(3)->fileName(), laterFile);

    // A new period passes over the number held already.
    const auto next = create(2012);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->index(), 4);
    EXPECT_EQ(held(3)->fileName(), laterFile);
}

TEST_F(PeriodStoreTest, DeletingAPeriodRenumbersTheRest)
{
    for (int year : { 2007, 2008, 2009 })
        ASSERT_TRUE(create(year));
    const auto third = held(3);
    history->DeletePeriod(2);
    EXPECT_EQ(periodEntries(), (QStringList { "1", "2" }));
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_EQ(held(2), third);
    EXPECT_EQ(third->index(), 2);
    EXPECT_EQ(third->myRoot(), periodsKey + QStringLiteral(".2"));
    EXPECT_EQ(tree->GetContent(periodsKey + QStringLiteral(".2.FirstEntry")), QVariant::fromValue(at(2009, 1, 1)));
    EXPECT_EQ(held(1)->firstEntry(), at(2007, 1, 1));

    // A number no period holds: its entry goes, the held ones are numbered again.
    tree->SetContent(QStringLiteral("x"), periodsKey + QStringLiteral(".7.FileName"));
    history->DeletePeriod(7);
    EXPECT_EQ(periodEntries(), (QStringList { "1", "2" }));
    history->DeletePeriod(1);
    EXPECT_EQ(periodEntries(), QStringList { "1" });
    EXPECT_EQ(held(1), third);
    EXPECT_EQ(third->firstEntry(), at(2009, 1, 1));
    EXPECT_EQ(log->takeLines(), QStringList());
}

TEST_F(PeriodStoreTest, DropTakesTheStoreOfAFolderOutOfTheSession)
{
    const auto period = create(2007);
    ASSERT_TRUE(create(2008));
    const QString file = period->fullFileName();
    EXPECT_FALSE(history->dropFolder(inbox()));
    EXPECT_EQ(history->periods()->Count(), 2);
    EXPECT_FALSE(history->dropFolder(m_session->storeFolder(file)));
    EXPECT_EQ(history->periods()->Count(), 1);
    EXPECT_FALSE(m_session->storeFolder(file));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(held(1)->firstEntry(), at(2008, 1, 1));
    EXPECT_EQ(periodEntries(), QStringList { "1" });
}

// The new record is saved before the earlier one goes: a record that cannot be written leaves
// the earlier one in place.
TEST_F(PeriodStoreTest, AFailedRecordWriteKeepsTheEarlierRecord)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const auto folder = period->Folder();
    const QString earlier = records(folder).value(0)->entryID();
    AutomationBus::instance().registerClass(
        QStringLiteral("QVConfig"), QStringLiteral("ConfigEntry"), [] { return std::make_shared<BrokenEntry>(); });
    EXPECT_FALSE(period->UpdateStructure());
    registerEntries();
    const auto found = records(folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->entryID(), earlier);
    EXPECT_TRUE(period->Validate());
}

// The record is written by its save: when only that fails, nothing was written, so the answer is
// False (not the success a write of the text alone would claim) and the earlier record stays.
TEST_F(PeriodStoreTest, AFailedFinalSaveOfTheRecordAnswersFalseAndKeepsTheEarlierOne)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const auto folder = period->Folder();
    const QString earlier = records(folder).value(0)->entryID();
    outlook::Item::queueFailure(QStringLiteral("Save"));
    EXPECT_FALSE(period->UpdateStructure());
    outlook::Item::clearFailures();
    const auto found = records(folder);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->entryID(), earlier);
    EXPECT_TRUE(log->hasLineContaining(QStringLiteral("Stowlet Period.UpdateStructure: ")));
}

TEST_F(PeriodStoreTest, ChangingTheFolderFormatRenamesTheStoreOrRollsBackWhole)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const QString file = period->fullFileName();
    EXPECT_TRUE(period->ChangeFolderFormat(QStringLiteral("Year '@yyyy'")));
    EXPECT_EQ(m_session->storeFolder(file)->name(), QStringLiteral("Year 2007"));
    EXPECT_EQ(records(m_session->storeFolder(file)).size(), 1);
    EXPECT_TRUE(period->Validate());

    // A template that gives no name: refused, the old one stays.
    EXPECT_FALSE(period->ChangeFolderFormat(QStringLiteral("Archive")));
    EXPECT_EQ(period->folderFormat(), QStringLiteral("Year '@yyyy'"));

    // A rename that fails half-way (a sub-folder cannot be taken out of the session) puts back the
    // template and the folder's name.
    const auto sub = m_session->storeFolder(file)->folders()->add(QStringLiteral("Agent"), 6);
    EXPECT_FALSE(period->changeFolderFormat(QStringLiteral("Other '@yyyy'"), sub));
    EXPECT_EQ(period->folderFormat(), QStringLiteral("Year '@yyyy'"));
    EXPECT_EQ(sub->name(), QStringLiteral("Agent"));
    EXPECT_EQ(m_session->storeFolder(file)->name(), QStringLiteral("Year 2007"));
    log->takeLines();
}

TEST_F(PeriodStoreTest, ConflictsAreStrictOverlaps)
{
    const auto period = create(2007);
    ASSERT_TRUE(period);
    const struct
    {
        AutomationDate first;
        AutomationDate last;
        bool conflicted;
    } cases[] = {
        { at(2008, 1, 1), at(2008, 12, 31, 23, 59, 59), false },
        { at(2006, 1, 1), at(2006, 12, 31, 23, 59, 59), false },
        { at(2007, 12, 31, 23, 59, 59), at(2008, 12, 31), true },
        { at(2006, 1, 1), at(2007, 1, 1), true },
        { at(2007, 3, 1), at(2007, 4, 1), true },
    };
    const auto other = std::make_shared<Period>();
    other->setParent(history);
    other->setMyRoot(periodsKey + QStringLiteral(".9"));
    for (const auto& c : cases) {
        other->setFirstEntry(c.first);
        other->setLastEntry(c.last);
        EXPECT_EQ(other->Conflicted(), c.conflicted)
            << AutomationDateTime::toDateTime(c.first).toString().toStdString();
    }
    EXPECT_FALSE(period->Conflicted());
    other->Delete();
    EXPECT_FALSE(other->Conflicted());
}

} // namespace

#include "PeriodStoreTest.moc"
