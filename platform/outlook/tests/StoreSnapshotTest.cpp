#include "platform/outlook/StoreSnapshot.h"

#include "platform/outlook/Store.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "tests/support/OtherStoreProgram.h"

#include <QFile>
#include <QTest>

using namespace qv::outlook;
using qv::test::OtherStoreProgram;

namespace {

class StoreSnapshotTest : public OutlookFixture
{
protected:
    // A store file with an item, held by nothing.
    QString makeStore(const QString& name)
    {
        auto root = attach(name);
        newItem(root, QStringLiteral("item"));
        m_session->removeStore(root);
        return path(name);
    }
};

// A snapshot holds the store as of one commit: another program's commit waits until the snapshot
// ends, also after this process has asked whether the file is in use and has had it open as a
// store meanwhile (each of which once closed a descriptor of the file of its own, which dropped the
// snapshot's lock and let the commit through).
TEST_F(StoreSnapshotTest, AnotherProgramsCommitWaitsUntilTheSnapshotEnds)
{
    const QString file = makeStore(QStringLiteral("held.pst"));
    StoreSnapshot snapshot(file);
    ASSERT_EQ(snapshot.take(), StoreSnapshot::Taken::Yes) << snapshot.errorText().toStdString();
    const QByteArray taken = snapshot.header();
    EXPECT_FALSE(Store::isFileInUse(file));
    {
        auto root = attach(QStringLiteral("held.pst"));
        EXPECT_EQ(root->items()->count(), 1);
        m_session->removeStore(root);
    }

    OtherStoreProgram other(QStringLiteral("commit-steadily"), file, { QStringLiteral("50") }, 1500);
    EXPECT_FALSE(other.isReady()) << "a commit came through the snapshot";
    EXPECT_TRUE(snapshot.unchanged());
    EXPECT_EQ(snapshot.file().header(), taken);

    snapshot.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.output().contains("ready"); }, 5000));
    EXPECT_FALSE(snapshot.unchanged());
}

// A commit under way, or an uncommitted write spilled into the file, keeps the snapshot from being
// taken: it answers busy at once rather than wait.
TEST_F(StoreSnapshotTest, AnExclusiveLockMakesTheSnapshotBusy)
{
    const QString file = makeStore(QStringLiteral("written.pst"));
    {
        const OtherStoreProgram other(QStringLiteral("exclusive"), file);
        ASSERT_TRUE(other.isReady());
        StoreSnapshot snapshot(file);
        QElapsedTimer taking;
        taking.start();
        EXPECT_EQ(snapshot.take(), StoreSnapshot::Taken::Busy);
        EXPECT_LT(taking.elapsed(), 1000);
    }
    // The write that the killed program left unfinished is rolled back by the snapshot.
    StoreSnapshot snapshot(file);
    EXPECT_EQ(snapshot.take(), StoreSnapshot::Taken::Yes) << snapshot.errorText().toStdString();
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
}

} // namespace
