// Write batches: writes of a batch reach the file only when it commits, each file stays whole, a
// copy on its way into another store never lies in the source's folder, and a process killed with
// a batch pending leaves every store file whole with exactly what was committed.
#include "OutlookFixture.h"

#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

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

TEST_F(WriteBatchTest, WritesOutsideAWritingScopeCommitAtOnce)
{
    const auto archive = attach(QStringLiteral("archive.pst"));
    const QString file = path(QStringLiteral("archive.pst"));
    WriteBatch batch;
    newItem(archive, QStringLiteral("at once"));
    EXPECT_FALSE(batch.pending());
    EXPECT_EQ(itemsOutside(file), 1);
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
