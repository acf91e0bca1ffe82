#include "platform/outlook/Error.h"
#include "platform/outlook/Filter.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "platform/outlook/Profile.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/UsualUmask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

using namespace qv::outlook;

class NameSpaceTest : public OutlookFixture
{
protected:
    QString runPeer(const QStringList& arguments)
    {
        QProcess peer;
        peer.start(QStringLiteral(QV_OUTLOOK_PEER), arguments);
        EXPECT_TRUE(peer.waitForFinished(60000));
        EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
        return QString::fromUtf8(peer.readAllStandardOutput());
    }

    // How many descriptors of this process are open on the file or its journal (SQLite's own
    // handles, attached aliases and the session's lock alike).
    static int openDescriptors(const QString& file)
    {
        const QString target = QFileInfo(file).canonicalFilePath();
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = QFile::symLinkTarget(fds.filePath(fd));
            if (link == target || link == target + QStringLiteral("-journal"))
                ++count;
        }
        return count;
    }

    // Stores attached under their names, each with one item named after the store; answers their
    // files' absolute paths.
    QStringList attachNamed(const QStringList& names)
    {
        QStringList files;
        for (const QString& name : names) {
            const auto root = attach(name + QStringLiteral(".pst"));
            root->setName(name);
            newItem(root, QStringLiteral("item of ") + name);
            files << QFileInfo(path(name + QStringLiteral(".pst"))).absoluteFilePath();
        }
        return files;
    }

    // Runs the step on a connection of its own to the file, as another program would.
    static void onOwnConnection(const QString& file, const std::function<void(QSqlQuery&)>& step)
    {
        const QString name = QStringLiteral("own");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            {
                QSqlQuery query(db);
                step(query);
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    static QByteArray digest(const QString& file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

TEST_F(NameSpaceTest, mailboxHasTheDefaultFolders)
{
    struct Case
    {
        int number;
        const char* name;
        int itemType;
    };
    const Case cases[] = { { 6, "Inbox", 0 }, { 9, "Calendar", 1 }, { 10, "Contacts", 2 }, { 11, "Journal", 4 },
        { 12, "Notes", 5 }, { 13, "Tasks", 3 }, { 4, "Outbox", 0 } };
    for (const Case& c : cases) {
        const auto folder = m_session->getDefaultFolder(c.number);
        EXPECT_EQ(folder->name(), QLatin1String(c.name));
        EXPECT_EQ(folder->defaultItemType(), c.itemType);
        EXPECT_EQ(folder->folderPath(), QStringLiteral("\\\\Mailbox\\") + QLatin1String(c.name));
    }
    EXPECT_THROW(m_session->getDefaultFolder(99), Error);
    EXPECT_THROW(m_app->getNamespace(QStringLiteral("OTHER")), Error);
    EXPECT_EQ(m_session->folders()->count(), 1);
}

TEST_F(NameSpaceTest, foldersAddByDefaultFolderNumber)
{
    const auto root = attach(QStringLiteral("a.pst"));
    const std::pair<int, int> cases[] = { { 6, 0 }, { 9, 1 }, { 10, 2 }, { 11, 4 }, { 12, 5 }, { 13, 3 } };
    for (const auto& [number, itemType] : cases)
        EXPECT_EQ(root->folders()->add(QStringLiteral("F%1").arg(number), number)->defaultItemType(), itemType);
    EXPECT_THROW(root->folders()->add(QStringLiteral("F6"), 6), Error);
    EXPECT_THROW(root->folders()->add(QStringLiteral("Bad"), 7), Error);
    const auto sub = root->folders()->item(QStringLiteral("F9"))->folders()->add(QStringLiteral("Sub"));
    EXPECT_EQ(sub->defaultItemType(), 1);
    EXPECT_EQ(sub->folderPath(), QStringLiteral("\\\\Personal Folders\\F9\\Sub"));
    EXPECT_EQ(root->folders()->count(), 6);
    EXPECT_FALSE(root->folders()->item(QStringLiteral("Missing")));
    EXPECT_EQ(sub->parent()->entryID(), root->folders()->item(QStringLiteral("F9"))->entryID());
}

TEST_F(NameSpaceTest, attachListsNewStoresLastAndOnlyOnce)
{
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("one.pst"))));
    const auto one = attach(QStringLiteral("one.pst"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("one.pst"))));
    one->setName(QStringLiteral("One"));
    const auto two = attach(QStringLiteral("two.pst"));
    two->setName(QStringLiteral("Two"));
    m_session->addStore(path(QStringLiteral("one.pst")));
    m_session->addStore(path(QStringLiteral("./one.pst")));
    const auto roots = m_session->folders();
    ASSERT_EQ(roots->count(), 3);
    EXPECT_EQ(roots->item(2)->name(), QStringLiteral("One"));
    EXPECT_EQ(roots->item(3)->name(), QStringLiteral("Two"));
    EXPECT_NE(one->storeID(), two->storeID());
    EXPECT_EQ(roots->item(2)->storeFilePath(), path(QStringLiteral("one.pst")));
}

TEST_F(NameSpaceTest, aNewStoreFileIsReadableByItsOwnerOnly)
{
    const qv::test::UsualUmask umask;
    const auto root = attach(QStringLiteral("private.pst"));
    root->folders()->add(QStringLiteral("Filed"));
    EXPECT_EQ(qv::test::othersAccess(path(QStringLiteral("private.pst"))), 0);
}

TEST_F(NameSpaceTest, displayNameSurvivesRemoveAndReattach)
{
    auto root = attach(QStringLiteral("period.pst"));
    root->setName(QStringLiteral("File 2004 Jan-Mar"));
    const QString storeId = root->storeID();
    m_session->removeStore(root);
    EXPECT_EQ(m_session->folders()->count(), 1);
    EXPECT_THROW(root->name(), Error);
    root = attach(QStringLiteral("period.pst"));
    EXPECT_EQ(root->name(), QStringLiteral("File 2004 Jan-Mar"));
    EXPECT_EQ(root->storeID(), storeId);
    EXPECT_THROW(m_session->removeStore(inbox()), Error);
    EXPECT_THROW(m_session->removeStore(m_session->folders()->item(1)), Error);
}

// A store is found by its file whatever its display name or its place among the top-level
// folders, and attaching a file that is attached already touches no other store.
TEST_F(NameSpaceTest, aStoreIsFoundByItsFile)
{
    const auto one = attach(QStringLiteral("one.pst"));
    one->setName(QStringLiteral("Same"));
    const auto two = attach(QStringLiteral("two.pst"));
    two->setName(QStringLiteral("Same"));
    const QString before = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const struct
    {
        QString written;
        QString found; // entry identifier; empty: none
    } cases[] = {
        { path(QStringLiteral("one.pst")), one->entryID() },
        { m_dir.path() + QStringLiteral("/./two.pst"), two->entryID() },
        { m_dir.path() + QStringLiteral("//one.pst"), one->entryID() },
        { QStringLiteral("two.pst"), two->entryID() },
        { Profile::mailboxPath(), inbox()->parent()->entryID() },
        { path(QStringLiteral("three.pst")), QString() },
        { path(QStringLiteral("ONE.pst")), QString() },
        { QString(), QString() },
        { QStringLiteral("  "), QString() },
    };
    for (const auto& c : cases) {
        const auto folder = m_session->storeFolder(c.written);
        EXPECT_EQ(folder ? folder->entryID() : QString(), c.found) << c.written.toStdString();
    }
    QDir::setCurrent(before);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("three.pst"))));

    m_session->addStore(path(QStringLiteral("one.pst")));
    const auto roots = m_session->folders();
    ASSERT_EQ(roots->count(), 3);
    EXPECT_EQ(roots->item(3)->entryID(), two->entryID());
    EXPECT_EQ(two->name(), QStringLiteral("Same"));

    m_session->removeStore(m_session->storeFolder(path(QStringLiteral("one.pst"))));
    EXPECT_FALSE(m_session->storeFolder(path(QStringLiteral("one.pst"))));
    EXPECT_EQ(m_session->storeFolder(path(QStringLiteral("two.pst")))->name(), QStringLiteral("Same"));
}

TEST_F(NameSpaceTest, aFileThatIsNotAStoreIsRefusedAndUntouched)
{
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    QByteArray damaged;
    {
        // A real store whose pages are overwritten in the middle.
        auto store = Store::open(path(QStringLiteral("source.pst")), true, false);
        for (int i = 0; i < 200; ++i)
            store->exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) VALUES (?, 1, ?, 0)"),
                { Store::newEntryID(), QString(500, QLatin1Char('x')) });
        store->close();
        QFile f(path(QStringLiteral("source.pst")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        damaged = f.readAll();
        for (int i = 4096; i < damaged.size() - 4096; i += 3)
            damaged[i] = char(0xA5);
    }
    const Case cases[] = {
        { "text.pst", QByteArray("just some text\n") },
        { "empty.pst", QByteArray() },
        { "damaged.pst", damaged },
    };
    for (const Case& c : cases) {
        QFile f(path(QLatin1String(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        const QByteArray before = digest(f.fileName());
        EXPECT_THROW(m_session->addStore(f.fileName()), Error) << c.name;
        EXPECT_EQ(digest(f.fileName()), before) << c.name;
        EXPECT_FALSE(QFile::exists(f.fileName() + QStringLiteral("-journal"))) << c.name;
    }
    // Another program's SQLite database.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path(QStringLiteral("foreign.pst")));
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t(x)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    EXPECT_THROW(m_session->addStore(path(QStringLiteral("foreign.pst"))), Error);
    EXPECT_EQ(m_session->folders()->count(), 1);
}

// A store that another connection keeps locked past the busy time-out is reported as busy, an
// error apart from a file that is no store or a damaged one, and the file is left untouched.
TEST_F(NameSpaceTest, aStoreLockedPastTheBusyTimeOutIsReportedBusyAndUntouched)
{
    {
        auto store = Store::open(path(QStringLiteral("locked.pst")), true, false);
        store->close();
    }
    const QString file = path(QStringLiteral("locked.pst"));
    const QByteArray before = digest(file);
    Store::setBusyTimeout(50);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        for (const bool thorough : { false, true }) {
            try {
                Store::open(file, false, thorough);
                ADD_FAILURE() << "a locked store opened";
            } catch (const Error& error) {
                EXPECT_TRUE(error.isBusy()) << error.description().toStdString();
                EXPECT_EQ(error.description(),
                    QStringLiteral("Store file %1 is busy: another program held it locked longer than a wait for it "
                                   "lasts (50 ms)")
                        .arg(file));
            }
        }
        try {
            m_session->addStore(file);
            ADD_FAILURE() << "a locked store was attached";
        } catch (const Error& error) {
            EXPECT_TRUE(error.isBusy()) << error.description().toStdString();
        }
        EXPECT_EQ(m_session->folders()->count(), 1);
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    Store::setBusyTimeout(Store::defaultBusyTimeout);
    EXPECT_EQ(digest(file), before);

    // Once let go, the same file attaches; a file that is no store is still no busy one.
    EXPECT_NO_THROW(m_session->addStore(file));
    QFile text(path(QStringLiteral("text.pst")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text\n");
    text.close();
    try {
        m_session->addStore(text.fileName());
        ADD_FAILURE() << "a text file was attached";
    } catch (const Error& error) {
        EXPECT_FALSE(error.isBusy());
    }
}

// New entry identifiers keep their form (32 hexadecimal digits), are unique, and rise in the order
// they are made, so that a store's identifier index grows at its end.
TEST_F(NameSpaceTest, entryIdentifiersRiseInTheOrderTheyAreMade)
{
    QStringList made;
    for (int i = 0; i < 5000; ++i)
        made << Store::newEntryID();
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}$"));
    for (const QString& id : made)
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
    QStringList sorted = made;
    sorted.sort();
    EXPECT_EQ(sorted, made);
    sorted.removeDuplicates();
    EXPECT_EQ(sorted.size(), made.size());
}

// A store file made before the creation-time index gets it when it is next opened; one that
// another program holds locked opens at once without it, and gets it at a later opening.
TEST_F(NameSpaceTest, anOlderStoreFileGetsTheCreationTimeIndexWhenOpened)
{
    const QString file = path(QStringLiteral("older.pst"));
    Store::open(file, true, false)->close();
    const auto hasIndex = [&] {
        bool found = false;
        onOwnConnection(file, [&](QSqlQuery& query) {
            found = query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'items_folder_created'"))
                && query.next();
        });
        return found;
    };
    const auto dropIndex = [&] {
        onOwnConnection(
            file, [](QSqlQuery& query) { ASSERT_TRUE(query.exec(QStringLiteral("DROP INDEX items_folder_created"))); });
    };
    ASSERT_TRUE(hasIndex());
    dropIndex();
    ASSERT_FALSE(hasIndex());
    Store::open(file, false, false)->close();
    EXPECT_TRUE(hasIndex());

    dropIndex();
    onOwnConnection(file, [&](QSqlQuery& lock) {
        // Another program's write in progress: reading goes on, writing waits for it.
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        ASSERT_TRUE(lock.exec(QStringLiteral("INSERT INTO meta(key, value) VALUES ('other', 'writer')")));
        // A wait for the lock would last the whole busy time-out.
        Store::setBusyTimeout(120000);
        QElapsedTimer clock;
        clock.start();
        auto store = Store::open(file, false, false);
        EXPECT_LT(clock.elapsed(), 60000);
        Store::setBusyTimeout(Store::defaultBusyTimeout);
        EXPECT_TRUE(store->isOpen());
        store->close();
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    });
    EXPECT_FALSE(hasIndex());
    Store::open(file, false, false)->close();
    EXPECT_TRUE(hasIndex());
}

// A store opened while another program read its file goes without the look-up indexes only until
// a look-up finds the file free: the store, kept open all along, adds them then.
TEST_F(NameSpaceTest, aStoreOpenedWhileItsFileWasReadGetsTheLookUpIndexesAtALaterLookUp)
{
    const QString file = path(QStringLiteral("read.pst"));
    const QDateTime received(QDate(2024, 3, 1), QTime(9, 30));
    {
        const auto root = attach(QStringLiteral("read.pst"));
        const auto mail = root->items()->add(0);
        mail->setSubject(QStringLiteral("Hello"));
        mail->setProperty(QStringLiteral("ReceivedTime"), received);
        mail->save();
        m_session->removeStore(root);
    }
    onOwnConnection(file, [&](QSqlQuery& other) {
        const auto indexes = [&] {
            EXPECT_TRUE(other.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                                  "('items_folder_created', 'items_folder_received')"))
                && other.next());
            const int count = other.value(0).toInt();
            other.finish();
            return count;
        };
        ASSERT_TRUE(other.exec(QStringLiteral("DROP INDEX items_folder_created")));
        ASSERT_TRUE(other.exec(QStringLiteral("DROP INDEX items_folder_received")));
        // The other program's read lasts while the store is opened and looked in.
        ASSERT_TRUE(other.exec(QStringLiteral("BEGIN")));
        ASSERT_EQ(indexes(), 0);
        m_session->addStore(file);
        const auto roots = m_session->folders();
        const auto root = roots->item(roots->count());
        const auto lookUp = [&] {
            return root->items()
                ->restrict(Filter::compare(QStringLiteral("ReceivedTime"), QStringLiteral("="), received))
                ->restrict(Filter::compare(QStringLiteral("Subject"), QStringLiteral("="), QStringLiteral("Hello")))
                ->count();
        };
        // Many mails looked up at once: the same answer without the indexes as with them.
        const auto lookUpMany = [&] {
            QStringList found;
            for (const auto& mail : root->items()->mailReceivedWithSubject(
                     { { received, QStringLiteral("Hello") }, { received, QStringLiteral("Other") },
                         { received.addSecs(1), QStringLiteral("Hello") }, { QDateTime(), QStringLiteral("Hello") } }))
                found << mail->subject();
            return found;
        };
        EXPECT_EQ(lookUp(), 1);
        EXPECT_EQ(lookUpMany(), QStringList { QStringLiteral("Hello") });
        ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")));
        EXPECT_EQ(indexes(), 0);
        EXPECT_EQ(lookUp(), 1);
        EXPECT_EQ(indexes(), 2);
        EXPECT_EQ(lookUpMany(), QStringList { QStringLiteral("Hello") });
    });
}

// A writer killed before its commit leaves the file part-written with its rollback journal
// beside it. Attaching the file rolls that transaction back, as any writable SQLite connection
// would, instead of reading the file as damaged: the store is as at its last commit.
TEST_F(NameSpaceTest, aStoreLeftWithAnUnfinishedTransactionIsRolledBackWhenAttached)
{
    const QString source = path(QStringLiteral("writing.pst"));
    const QString killed = path(QStringLiteral("killed.pst"));
    {
        auto store = Store::open(source, true, false);
        store->exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) VALUES (?, ?, ?, 0)"),
            { Store::newEntryID(), store->rootFolderId(), QStringLiteral("Committed") });
        store->close();
    }
    {
        // A transaction large enough to spill into the file; the file and its journal are copied
        // as a kill would leave them, then the writer gives up.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(source);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA cache_size=10")));
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        for (int i = 0; i < 400; ++i) {
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) "
                                                  "VALUES ('uncommitted-%1', 1, '%2', 0)")
                                       .arg(i)
                                       .arg(QString(2000, QLatin1Char('x')))));
        }
        ASSERT_GT(QFileInfo(source + QStringLiteral("-journal")).size(), 0);
        ASSERT_TRUE(QFile::copy(source, killed));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("-journal"), killed + QStringLiteral("-journal")));
        ASSERT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    ASSERT_NE(digest(killed), digest(source));

    ASSERT_NO_THROW(m_session->addStore(killed));
    const auto root = m_session->storeFolder(killed);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->folders()->count(), 1);
    EXPECT_EQ(root->folders()->item(1)->name(), QStringLiteral("Committed"));
    EXPECT_FALSE(QFile::exists(killed + QStringLiteral("-journal")));
}

TEST_F(NameSpaceTest, storeFilesReadAsInUseWhileASessionHoldsThem)
{
    auto root = attach(QStringLiteral("held.pst"));
    const QString file = path(QStringLiteral("held.pst"));
    EXPECT_TRUE(NameSpace::isStoreInUse(file));
    EXPECT_EQ(runPeer({ QStringLiteral("in-use"), file }).trimmed(), QStringLiteral("1"));
    m_session->removeStore(root);
    EXPECT_FALSE(NameSpace::isStoreInUse(file));
    attach(QStringLiteral("held.pst"));
    m_app->quit();
    EXPECT_FALSE(NameSpace::isStoreInUse(file));
    EXPECT_FALSE(NameSpace::isStoreInUse(Profile::mailboxPath()));
    EXPECT_THROW(m_app->getNamespace(QStringLiteral("MAPI")), Error);
    EXPECT_FALSE(NameSpace::isStoreInUse(path(QStringLiteral("missing.pst"))));
}

// Another program using a store file through SQLite holds it while a lock of its own stays: a read
// transaction, an uncommitted write, one spilled into the file (the exclusive lock, which keeps every
// read of the file waiting). A program that merely keeps the file open holds nothing. Each answer
// comes at once, without waiting for that program.
TEST_F(NameSpaceTest, aStoreUnderAnotherProgramsSqliteLockReadsAsInUse)
{
    const QString file = path(QStringLiteral("other.pst"));
    {
        auto root = attach(QStringLiteral("other.pst"));
        newItem(root, QStringLiteral("item"));
        m_session->removeStore(root);
    }
    ASSERT_FALSE(NameSpace::isStoreInUse(file));
    const struct
    {
        const char* mode;
        bool held;
    } cases[] = { { "open", false }, { "read", true }, { "write", true }, { "exclusive", true } };
    for (const auto& c : cases) {
        const qv::test::OtherStoreProgram other(QString::fromLatin1(c.mode), file);
        ASSERT_TRUE(other.isReady()) << c.mode;
        QElapsedTimer asked;
        asked.start();
        EXPECT_EQ(NameSpace::isStoreInUse(file), c.held) << c.mode;
        EXPECT_LT(asked.elapsed(), 1000) << c.mode;
    }
}

// A journal beside a store file whose writer is alive (an uncommitted write, or one spilled into the
// file) is that writer's, not a hot journal: nothing rolls it back, nothing waits for the writer to
// look, and the write commits whole once the writer goes on.
TEST_F(NameSpaceTest, aLiveWritersJournalIsNoHotJournal)
{
    const QString file = path(QStringLiteral("written.pst"));
    {
        auto root = attach(QStringLiteral("written.pst"));
        newItem(root, QStringLiteral("item"));
        m_session->removeStore(root);
    }
    // A wait for the writer would last this long.
    Store::setBusyTimeout(30000);
    for (const char* mode : { "write", "exclusive" }) {
        const qv::test::OtherStoreProgram other(QString::fromLatin1(mode), file);
        ASSERT_TRUE(other.isReady()) << mode;
        ASSERT_GT(QFileInfo(file + QStringLiteral("-journal")).size(), 0) << mode;
        QElapsedTimer asked;
        asked.start();
        EXPECT_NO_THROW(Store::rollBackUnfinished(file)) << mode;
        EXPECT_LT(asked.elapsed(), 1000) << mode;
        EXPECT_GT(QFileInfo(file + QStringLiteral("-journal")).size(), 0) << mode;
    }
    Store::setBusyTimeout(Store::defaultBusyTimeout);
    // The writers were killed before their commits: their journals are hot now, and rolled back.
    Store::rollBackUnfinished(file);
    EXPECT_FALSE(QFileInfo(file + QStringLiteral("-journal")).size() > 0);
    EXPECT_NO_THROW(Store::open(file, false, true)->close());
}

// A store that only this process's session holds is not held elsewhere, and the session keeps its
// flock through the question; another program's read makes it held elsewhere.
TEST_F(NameSpaceTest, aStoreOnlyThisProcessHoldsIsNotHeldElsewhere)
{
    attach(QStringLiteral("own.pst"));
    const QString file = path(QStringLiteral("own.pst"));
    EXPECT_FALSE(Store::isFileHeldElsewhere(file));
    EXPECT_TRUE(NameSpace::isStoreInUse(file));
    EXPECT_EQ(runPeer({ QStringLiteral("in-use"), file }).trimmed(), QStringLiteral("1"));
    const qv::test::OtherStoreProgram other(QStringLiteral("read"), file);
    ASSERT_TRUE(other.isReady());
    EXPECT_TRUE(Store::isFileHeldElsewhere(file));
}

// Two processes on one profile and one store: attachments show in both and concurrent writes
// all land.
TEST_F(NameSpaceTest, twoProcessesShareTheProfileAndAStore)
{
    auto root = attach(QStringLiteral("shared.pst"));
    root->setName(QStringLiteral("Shared"));
    EXPECT_EQ(runPeer({ QStringLiteral("list") }), QStringLiteral("Mailbox\nShared\n"));

    QProcess peer;
    peer.start(QStringLiteral(QV_OUTLOOK_PEER),
        { QStringLiteral("add-mails"), path(QStringLiteral("shared.pst")), QStringLiteral("150") });
    ASSERT_TRUE(peer.waitForStarted());
    for (int i = 0; i < 150; ++i)
        newItem(root, QStringLiteral("own %1").arg(i));
    ASSERT_TRUE(peer.waitForFinished(60000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    EXPECT_EQ(root->items()->count(), 300);
    EXPECT_EQ(root->items()->restrict(QStringLiteral("[Subject] = 'peer 149'"))->count(), 1);

    // A store attached by the other process appears here on the next call.
    runPeer({ QStringLiteral("add-mails"), path(QStringLiteral("other.pst")), QStringLiteral("1") });
    EXPECT_EQ(m_session->folders()->count(), 3);
    m_session->removeStore(m_session->folders()->item(3));
    EXPECT_EQ(runPeer({ QStringLiteral("list") }), QStringLiteral("Mailbox\nShared\n"));
}

TEST_F(NameSpaceTest, folderNamesMatchIgnoringCase)
{
    const auto root = attach(QStringLiteral("case.pst"));
    root->setName(QStringLiteral("Period"));
    root->folders()->add(QStringLiteral("Received Emails"), 6);
    const struct
    {
        const char* name;
        const char* found; // nullptr: none
    } cases[] = {
        { "Received Emails", "Received Emails" },
        { "received emails", "Received Emails" },
        { "RECEIVED EMAILS", "Received Emails" },
        { "Received  Emails", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases) {
        const auto folder = root->folders()->item(QString::fromUtf8(c.name));
        EXPECT_EQ(folder ? folder->name() : QString(), QString::fromUtf8(c.found)) << c.name;
    }
    // Top-level folders (stores) and the mailbox's own folders alike; a sibling's name in another
    // case is taken.
    EXPECT_EQ(m_session->folders()->item(QStringLiteral("PERIOD"))->entryID(), root->entryID());
    EXPECT_EQ(
        m_session->folders()->item(QStringLiteral("mailbox"))->folders()->item(QStringLiteral("inbox"))->entryID(),
        inbox()->entryID());
    EXPECT_THROW(root->folders()->add(QStringLiteral("received EMAILS"), 6), Error);
    EXPECT_EQ(root->folders()->count(), 1);
}

// The engine releases its application after every tick while the archive model still holds
// folders and items: they go on working, and a later session shares their stores.
TEST_F(NameSpaceTest, heldFoldersAndItemsOutliveTheApplication)
{
    const auto root = attach(QStringLiteral("period.pst"));
    const auto folder = root->folders()->add(QStringLiteral("Received Emails"), 6);
    const auto archived = newItem(folder, QStringLiteral("archived"));
    const auto items = folder->items();
    const auto source = inbox();
    const auto mail = newItem(source, QStringLiteral("to file"));

    m_session.reset();
    m_app.reset();

    EXPECT_EQ(folder->name(), QStringLiteral("Received Emails"));
    EXPECT_EQ(folder->folderPath(), QStringLiteral("\\\\Personal Folders\\Received Emails"));
    EXPECT_EQ(items->count(), 1);
    archived->setSubject(QStringLiteral("archived again"));
    archived->save();
    mail->copy()->move(folder);
    EXPECT_EQ(folder->items()->count(), 2);
    EXPECT_EQ(source->items()->count(), 1);
    EXPECT_EQ(root->folders()->item(QStringLiteral("received emails"))->entryID(), folder->entryID());
    EXPECT_TRUE(NameSpace::isStoreInUse(path(QStringLiteral("period.pst"))));

    // A new session sees what was done and shares the held store.
    m_app = Application::create();
    m_session = m_app->session();
    const auto roots = m_session->folders();
    ASSERT_EQ(roots->count(), 2);
    const auto again = roots->item(2)->folders()->item(QStringLiteral("Received Emails"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->items()->restrict(QStringLiteral("[Subject] = 'archived again'"))->count(), 1);
    again->items()->add()->move(folder);
    EXPECT_EQ(items->count(), 3);

    // Released again, and the objects of the first session still work.
    m_session.reset();
    m_app.reset();
    EXPECT_EQ(archived->parent()->entryID(), folder->entryID());
    archived->deleteItem();
    EXPECT_EQ(folder->items()->count(), 2);
}

// Once nothing holds a store, its file is closed in this process: no handle is left on it, a
// second process sees it free, and a file put in its place is what the next session opens.
TEST_F(NameSpaceTest, aStoreThatNothingHoldsHasItsFileClosed)
{
    const QString file = path(QStringLiteral("period.pst"));
    auto root = attach(QStringLiteral("period.pst"));
    root->setName(QStringLiteral("Original"));
    auto folder = root->folders()->add(QStringLiteral("Notes"), 12);
    auto item = newItem(folder, QStringLiteral("note"));
    // A move from the mailbox attaches the store's file to the mailbox's connection.
    auto source = inbox();
    newItem(source, QStringLiteral("mail"))->move(root);
    root.reset();

    m_session.reset();
    m_app.reset();
    EXPECT_TRUE(NameSpace::isStoreInUse(file));
    EXPECT_GT(openDescriptors(file), 0);
    EXPECT_EQ(item->subject(), QStringLiteral("note"));

    // The mailbox folder is still held; the period store's last holders go.
    item.reset();
    folder.reset();
    EXPECT_EQ(openDescriptors(file), 0);
    EXPECT_FALSE(NameSpace::isStoreInUse(file));
    EXPECT_EQ(runPeer({ QStringLiteral("in-use"), file }).trimmed(), QStringLiteral("0"));
    EXPECT_TRUE(NameSpace::isStoreInUse(Profile::mailboxPath()));
    source.reset();
    EXPECT_EQ(openDescriptors(Profile::mailboxPath()), 0);
    EXPECT_FALSE(NameSpace::isStoreInUse(Profile::mailboxPath()));

    // Another store file takes the period store's place.
    {
        m_app = Application::create();
        m_session = m_app->session();
        auto other = attach(QStringLiteral("other.pst"));
        other->setName(QStringLiteral("Replacement"));
        m_session->removeStore(other);
        m_session.reset();
        m_app.reset();
    }
    ASSERT_EQ(std::rename(QFile::encodeName(path(QStringLiteral("other.pst"))).constData(),
                  QFile::encodeName(file).constData()),
        0);
    m_app = Application::create();
    m_session = m_app->session();
    const auto roots = m_session->folders();
    ASSERT_EQ(roots->count(), 2);
    EXPECT_EQ(roots->item(2)->name(), QStringLiteral("Replacement"));
    EXPECT_EQ(roots->item(2)->items()->count(), 0);
}

// Closing a store lets its file go also while rows of its reads are still held, a read prepared
// for reuse and one of the same text read beside it; the held rows end there.
TEST_F(NameSpaceTest, aStoreClosedWhileRowsOfItsReadsAreHeldLetsItsFileGo)
{
    const QString file = path(QStringLiteral("held.pst"));
    auto store = Store::open(file, true, false);
    for (int i = 0; i < 3; ++i)
        store->exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) VALUES (?, 1, ?, 0)"),
            { Store::newEntryID(), QStringLiteral("folder %1").arg(i) });
    const QString sql = QStringLiteral("SELECT name FROM folders ORDER BY id");
    Store::Rows reused = store->select(sql);
    Store::Rows beside = store->select(sql);
    ASSERT_TRUE(reused.next());
    ASSERT_TRUE(beside.next());
    EXPECT_EQ(reused.value(0), beside.value(0));

    store->close();
    EXPECT_EQ(openDescriptors(file), 0);
    EXPECT_FALSE(reused.next());
    EXPECT_FALSE(beside.next());
}

// Five stores in the profile, one held exclusively by another program when a session is made (as
// the engine makes one for a call once its tick has let the last go). A look at any other store,
// each in a call of its own, finds it whole at once and never waits for a lock. The held store's
// look fails as busy after one bounded wait; within that call it is then known busy: a later look
// for it, a listing of every store and an opening of its file fail or pass it over at once. (Every
// look at a free store waited for the held one first, up to a quarter of a second each time.)
TEST_F(NameSpaceTest, aStoreAnotherProgramHoldsCostsOnlyItsOwnLooksOneWait)
{
    const QStringList names { QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Held"),
        QStringLiteral("Fourth"), QStringLiteral("Fifth") };
    const QStringList files = attachNamed(names);
    const QString heldFile = files.at(2);
    m_app->quit();
    const qv::test::OtherStoreProgram other(QStringLiteral("lock-exclusive"), heldFile);
    ASSERT_TRUE(other.isReady());

    const quint64 waitsBefore = StoreLockWait::timesBegun();
    m_app = Application::create();
    m_session = m_app->session();
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (files.at(i) == heldFile)
            continue;
        SCOPED_TRACE(names.at(i).toStdString());
        const StoreLockWait::CallDeadline call(StoreLockWait::callWaitMs);
        const auto root = m_session->storeFolder(files.at(i));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name(), names.at(i));
        const auto items = root->items();
        ASSERT_EQ(items->count(), 1);
        EXPECT_EQ(items->item(1)->subject(), QStringLiteral("item of ") + names.at(i));
        EXPECT_FALSE(m_session->attachFailure(files.at(i)));
    }
    EXPECT_EQ(StoreLockWait::timesBegun(), waitsBefore) << "a look at a store nobody holds waited for a lock";

    const StoreLockWait::CallDeadline call(StoreLockWait::callWaitMs);
    EXPECT_FALSE(m_session->storeFolder(heldFile));
    const std::optional<Error> failure = m_session->attachFailure(heldFile);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isBusy()) << failure->description().toStdString();
    EXPECT_EQ(StoreLockWait::timesBegun(), waitsBefore + 1);
    EXPECT_FALSE(m_session->storeFolder(heldFile));
    QStringList listed;
    const auto roots = m_session->folders();
    for (int i = 1; i <= roots->count(); ++i)
        listed << roots->item(i)->name();
    EXPECT_EQ(listed, QStringList({ QStringLiteral("Mailbox"), names.at(0), names.at(1), names.at(3), names.at(4) }));
    try {
        Store::open(heldFile, false, false);
        ADD_FAILURE() << "the held file opened";
    } catch (const Error& opening) {
        EXPECT_TRUE(opening.isBusy()) << opening.description().toStdString();
    }
    EXPECT_EQ(StoreLockWait::timesBegun(), waitsBefore + 1) << "the held file was waited for again in the call";
}
