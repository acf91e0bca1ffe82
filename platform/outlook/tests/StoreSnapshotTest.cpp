#include "platform/outlook/StoreSnapshot.h"

#include "platform/outlook/Store.h"
#include "platform/outlook/tests/OutlookFixture.h"
#include "tests/support/OtherStoreProgram.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv::outlook;
using qv::test::OtherStoreProgram;

namespace {

// The file behind a descriptor (its inode); 0 when there is none.
quint64 inodeOf(int descriptor)
{
    struct stat status
    {
    };
    return ::fstat(descriptor, &status) == 0 ? quint64(status.st_ino) : 0;
}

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

// Another program renames a file over a store this process has open: the handle of the path, and a
// snapshot taken there, read the file now at the path, while the store keeps the file it opened and
// its handle; a snapshot held on the file replaced keeps that file under its lock, however often
// the new file's handles are opened and let go. (The handle of the path went on reading the file
// that was gone: a backup copied that, and the backup state was read from it.)
TEST_F(StoreSnapshotTest, AFileRenamedOverAnOpenStoreIsTheOneReadAtItsPath)
{
    const QString file = makeStore(QStringLiteral("open.pst"));
    const QString other = makeStore(QStringLiteral("other.pst"));
    auto root = attach(QStringLiteral("open.pst")); // held open as a store, as the engine holds it
    const StoreFileHandle before = StoreFileHandle::open(file);
    ASSERT_TRUE(before.isValid());
    StoreSnapshot held(file);
    ASSERT_EQ(held.take(), StoreSnapshot::Taken::Yes) << held.errorText().toStdString();
    // The replaced file stays reachable for another program under a name of its own (a hard link).
    const QString replacedName = path(QStringLiteral("replaced.pst"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(replacedName).constData()), 0);
    const quint64 replaced = OtherStoreProgram::fileAt(file);
    const quint64 renamed = OtherStoreProgram::fileAt(other);
    ASSERT_TRUE(replaced && renamed);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);

    for (int i = 0; i < 3; ++i) {
        const StoreFileHandle after = StoreFileHandle::open(file);
        ASSERT_TRUE(after.isValid());
        EXPECT_EQ(inodeOf(after.descriptor()), renamed);
    }
    EXPECT_EQ(inodeOf(before.descriptor()), replaced);
    {
        StoreSnapshot now(file);
        ASSERT_EQ(now.take(), StoreSnapshot::Taken::Yes) << now.errorText().toStdString();
        EXPECT_EQ(inodeOf(now.file().descriptor()), renamed);
    }
    EXPECT_EQ(root->items()->count(), 1) << "the store lost the file it opened";

    // The file replaced is still held: another program's commit to it waits for the snapshot.
    OtherStoreProgram writer(QStringLiteral("commit-steadily"), replacedName, { QStringLiteral("50") }, 1500);
    EXPECT_FALSE(writer.isReady()) << "a commit came through the snapshot of the file replaced";
    EXPECT_TRUE(held.unchanged());
    held.end();
    EXPECT_TRUE(QTest::qWaitFor([&] { return writer.output().contains("ready"); }, 5000));
    m_session->removeStore(root);
}

} // namespace
