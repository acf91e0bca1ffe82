// Write batches: writes of a batch reach the file only when it commits, each file stays whole, a
// copy on its way into another store never lies in the source's folder, and a process killed with
// a batch pending leaves every store file whole with exactly what was committed.
#include "OutlookFixture.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"
#include "tests/support/OtherStoreProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <optional>

using namespace qv::outlook;

class WriteBatchTest : public OutlookFixture
{
protected:
    // What another connection (another program) finds in the file.
    static QVariant readOutside(const QString& file, const QString& sql)
    {
        const QString name = QUuid::createUuid().toString();
        QVariant value;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }
    static int itemsOutside(const QString& file)
    {
        return readOutside(file, QStringLiteral("SELECT count(*) FROM items")).toInt();
    }
    static QString integrity(const QString& file)
    {
        return readOutside(file, QStringLiteral("PRAGMA integrity_check")).toString();
    }
};

TEST_F(WriteBatchTest, ABatchReachesTheFileWhenItCommitsAndNeverPassesThroughTheSourceFolder)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    for (int i = 0; i < 3; ++i)
        newItem(inbox(), QStringLiteral("mail %1").arg(i));
    const QString file = path(QStringLiteral("archive.pst"));
    const int before = itemsOutside(file);
    {
        WriteBatch batch;
        const auto mails = inbox()->items();
        for (const std::shared_ptr<Item>& item : *mails) {
            WriteBatch::Writing writing(batch);
            const auto copy = item->unsavedCopy();
            EXPECT_TRUE(copy->entryID().isEmpty());
            copy->setCategories(QStringLiteral("S:\\Mailbox\\Inbox"));
            copy->move(archive);
            EXPECT_EQ(inbox()->items()->count(), 3);
        }
        EXPECT_TRUE(batch.pending());
        // This session sees its own writes; another program sees the file as last committed.
        EXPECT_EQ(archive->items()->count(), 3);
        EXPECT_EQ(itemsOutside(file), before);
        batch.commit();
        EXPECT_FALSE(batch.pending());
        EXPECT_EQ(itemsOutside(file), before + 3);
    }
    EXPECT_EQ(inbox()->items()->count(), 3);
    EXPECT_EQ(archive->items()->restrict(QStringLiteral("[Categories] = 'S:\\Mailbox\\Inbox'"))->count(), 3);
}

// Copies commit before what was written with them in other files: when a store refuses its copies
// at the commit (held by another program past the busy time-out here, as a full disk refuses
// them), the batch's writes to the other files are rolled back too, so that no source is left
// changed for a copy that is not there.
TEST_F(WriteBatchTest, WhenCopiesCannotBeCommittedTheBatchsOtherWritesAreRolledBack)
{
    Store::setBusyTimeout(50);
    const auto archive = attach(QStringLiteral("archive.pst"));
    Store::setBusyTimeout(Store::defaultBusyTimeout);
    const auto source = newItem(inbox(), QStringLiteral("source"));
    const QString file = path(QStringLiteral("archive.pst"));
    const QString mailbox = inbox()->storeFilePath();
    const QString reader = QStringLiteral("reader");
    {
        WriteBatch batch;
        {
            WriteBatch::Writing writing(batch);
            // The source's file is written first, so that it stands first in the batch.
            source->setBody(QStringLiteral("marked"));
            source->save();
            source->copyInto(archive);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reader);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery read(db);
            ASSERT_TRUE(read.exec(QStringLiteral("BEGIN")));
            ASSERT_TRUE(read.exec(QStringLiteral("SELECT count(*) FROM items")) && read.next());
            EXPECT_THROW(batch.commit(), Error);
            EXPECT_FALSE(batch.pending());
            read.finish();
            ASSERT_TRUE(read.exec(QStringLiteral("ROLLBACK")));
            db.close();
        }
        QSqlDatabase::removeDatabase(reader);
    }
    EXPECT_EQ(itemsOutside(file), 0);
    EXPECT_EQ(readOutside(mailbox, QStringLiteral("SELECT count(*) FROM items WHERE body = 'marked'")).toInt(), 0);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(integrity(mailbox), QStringLiteral("ok"));
}

TEST_F(WriteBatchTest, WritesOutsideAWritingScopeCommitAtOnce)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const QString file = path(QStringLiteral("archive.pst"));
    WriteBatch batch;
    newItem(archive, QStringLiteral("at once"));
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 1);
}

// While its owner serves calls, the batch commits when a call first reads or writes a store file
// it holds (through the model or as a file); a call that uses other stores leaves it pending.
TEST_F(WriteBatchTest, WhileCallsAreServedOnlyAUseOfAHeldStoreCommitsTheBatch)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const auto other = attach(QStringLiteral("other.pst"));
    const QString file = path(QStringLiteral("archive.pst"));
    newItem(inbox(), QStringLiteral("in the inbox"));
    WriteBatch batch;
    const auto fileOne = [&] {
        WriteBatch::Writing writing(batch);
        newItem(archive, QStringLiteral("filed"));
    };
    const qint64 forced = WriteBatch::counts().forcedByCalls;

    fileOne();
    batch.setServing(true);
    EXPECT_EQ(inbox()->items()->count(), 1);
    EXPECT_EQ(other->items()->count(), 0);
    WriteBatch::usingFile(path(QStringLiteral("other.pst")));
    EXPECT_TRUE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 0);
    EXPECT_EQ(archive->items()->count(), 1);
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 1);
    EXPECT_EQ(WriteBatch::counts().forcedByCalls, forced + 1);

    // A write of the call commits what is pending first, then commits at once on its own.
    batch.setServing(false);
    fileOne();
    batch.setServing(true);
    newItem(archive, QStringLiteral("written by a call"));
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 3);

    // A copy of the file, as a backup takes it, holds what was filed.
    batch.setServing(false);
    fileOne();
    EXPECT_EQ(archive->items()->count(), 4);
    EXPECT_TRUE(batch.pending());
    WriteBatch::usingFile(file);
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 4);
}

// Another program's lock met between steps is waited for with the owner's wait run between
// attempts (it serves calls there): the commit while another program reads the file, and the write
// lock taken before a step while another program writes it. A call served in the commit's wait
// that uses the file finishes the commit first, so that it finds the writes on disk; the owner's
// commit then ends with it, told once.
TEST_F(WriteBatchTest, AWaitForAnotherProgramsLockBetweenStepsRunsTheOwnersWait)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const QString file = path(QStringLiteral("archive.pst"));
    const QString other = QStringLiteral("other");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
    db.setDatabaseName(file);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        WriteBatch batch;
        int commits = 0;
        batch.setAfterCommit([&](bool committed) {
            EXPECT_TRUE(committed);
            ++commits;
        });

        // A writer holds the file: the step's lock is taken once it lets go.
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        int waits = 0;
        batch.beginWriting(*archive->store(), [&] {
            if (++waits == 3) {
                EXPECT_TRUE(query.exec(QStringLiteral("COMMIT")));
            }
        });
        EXPECT_EQ(waits, 3);
        EXPECT_TRUE(batch.pending());
        {
            WriteBatch::Writing writing(batch);
            newItem(archive, QStringLiteral("filed"));
        }

        // A reader holds the file: the commit waits, and a call served meanwhile that reads the
        // file finds the item there, committed.
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM items")) && query.next());
        waits = 0;
        batch.commit([&] {
            if (++waits < 3)
                return;
            query.finish();
            EXPECT_TRUE(query.exec(QStringLiteral("COMMIT")));
            batch.setServing(true);
            EXPECT_EQ(archive->items()->count(), 1);
            EXPECT_EQ(itemsOutside(file), 1);
            batch.setServing(false);
        });
        EXPECT_EQ(waits, 3);
        EXPECT_FALSE(batch.pending());
        EXPECT_EQ(commits, 1);
        EXPECT_EQ(itemsOutside(file), 1);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(other);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
}

// Another program (a process of its own) holds a read of the file that takes the batch's copies
// while the batch commits: the commit keeps the file's write lock, but lets new readers in, and
// once it has waited a moment it gives way, rolling back every file of the batch, so that the
// source's file is not kept from another program's write; it waits for the reader, serving,
// and throws, telling the owner that it may write it all again now.
TEST_F(WriteBatchTest, ACommitThatWaitsForAnotherProgramsReaderKeepsNoOtherFileNorNewReadersOut)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const auto source = newItem(inbox(), QStringLiteral("source"));
    const QString file = path(QStringLiteral("archive.pst"));
    const QString mailbox = inbox()->storeFilePath();
    // What another program does to a file, with SQLite's busy time-out of 1 s: 0 when it succeeded.
    const auto otherProgram = [](const QString& mode, const QString& target) {
        QProcess program;
        program.start(qv::test::OtherStoreProgram::path(), { mode, target, QStringLiteral("1000") });
        return program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    };
    WriteBatch batch;
    {
        WriteBatch::Writing writing(batch);
        source->setBody(QStringLiteral("marked"));
        source->save();
        source->copyInto(archive);
    }
    QProcess holder;
    holder.start(qv::test::OtherStoreProgram::path(), { QStringLiteral("hold-read"), file, QStringLiteral("2000") });
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << "the other program did not begin its read";

    int waits = 0;
    QElapsedTimer waiting;
    waiting.start();
    std::optional<int> wrote;
    std::optional<int> readNew;
    EXPECT_THROW(batch.commit([&] {
        ++waits;
        if (!wrote && waiting.hasExpired(2 * WriteBatch::giveWayMs)) {
            wrote = otherProgram(QStringLiteral("write-once"), mailbox);
            readNew = otherProgram(QStringLiteral("read-once"), file);
        }
        QThread::msleep(5);
    }),
        Error);
    EXPECT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(wrote, 0) << "the source's file stayed locked";
    EXPECT_EQ(readNew, 0) << "a new reader of the copies' file was shut out";
    EXPECT_EQ(batch.lastOutcome(), WriteBatch::Outcome::GaveWay);
    EXPECT_GE(waiting.elapsed(), 1500) << "the commit's owner waited for the reader in " << waits << " turns";
    EXPECT_FALSE(batch.pending());
    // Nothing of the batch reached a file.
    EXPECT_EQ(itemsOutside(file), 0);
    EXPECT_EQ(readOutside(mailbox, QStringLiteral("SELECT count(*) FROM items WHERE body = 'marked'")).toInt(), 0);
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(integrity(mailbox), QStringLiteral("ok"));
}

// Read statements are prepared once and reused; a read of the same text while the rows of the
// first are still held gets rows of its own.
TEST_F(WriteBatchTest, AReadNestedInTheSameReadGetsRowsOfItsOwn)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    for (const QString& name : { QStringLiteral("a"), QStringLiteral("b") })
        archive->folders()->add(name, 6);
    Store& store = *archive->store();
    const QString sql = QStringLiteral("SELECT name FROM folders WHERE parent_id = ? ORDER BY id");
    QStringList pairs;
    for (int round = 0; round < 2; ++round) {
        Store::Rows outer = store.select(sql, { store.rootFolderId() });
        while (outer.next()) {
            Store::Rows inner = store.select(sql, { store.rootFolderId() });
            while (inner.next())
                pairs << outer.value(0).toString() + inner.value(0).toString();
        }
    }
    EXPECT_EQ(pairs.join(QLatin1Char(',')), QStringLiteral("aa,ab,ba,bb,aa,ab,ba,bb"));
}

TEST_F(WriteBatchTest, ClosingAStoreAndMovingBetweenStoresCommitWhatIsPending)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const auto other = attach(QStringLiteral("other.pst"));
    const auto mail = newItem(inbox(), QStringLiteral("moved"));
    WriteBatch batch;
    {
        WriteBatch::Writing writing(batch);
        newItem(archive, QStringLiteral("pending"));
        newItem(other, QStringLiteral("pending too"));
        // A move between two files is its own transaction over both: what is pending commits first.
        mail->move(archive);
    }
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(path(QStringLiteral("archive.pst"))), 2);
    EXPECT_EQ(itemsOutside(path(QStringLiteral("other.pst"))), 1);
    EXPECT_EQ(inbox()->items()->count(), 0);

    {
        WriteBatch::Writing writing(batch);
        newItem(other, QStringLiteral("pending at close"));
    }
    m_session->removeStore(other);
    EXPECT_EQ(itemsOutside(path(QStringLiteral("other.pst"))), 2);
}

TEST_F(WriteBatchTest, AProcessKilledWithABatchPendingLeavesEveryFileWholeWithWhatWasCommitted)
{
    const QString file = path(QStringLiteral("killed.pst"));
    QProcess peer;
    peer.start(QStringLiteral(QV_OUTLOOK_PEER),
        { QStringLiteral("file-and-die"), file, QStringLiteral("25"), QStringLiteral("10") });
    ASSERT_TRUE(peer.waitForFinished(60000));
    ASSERT_EQ(peer.exitStatus(), QProcess::CrashExit) << peer.readAllStandardError().toStdString();
    const int committed = QString::fromUtf8(peer.readAllStandardOutput()).trimmed().toInt();
    ASSERT_EQ(committed, 20);

    const QString mailbox = inbox()->store()->path();
    EXPECT_EQ(integrity(file), QStringLiteral("ok"));
    EXPECT_EQ(integrity(mailbox), QStringLiteral("ok"));
    const auto archive = attach(QStringLiteral("killed.pst"));
    EXPECT_EQ(archive->items()->count(), committed);
    // The source folder holds its own mails only: no copy of any of them stayed behind.
    EXPECT_EQ(inbox()->items()->count(), 25);
    // The store takes writes again, and what the killed batch left is rolled back for good.
    newItem(archive, QStringLiteral("after"));
    EXPECT_EQ(itemsOutside(file), committed + 1);
}
