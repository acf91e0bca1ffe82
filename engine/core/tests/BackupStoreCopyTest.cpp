// The background copy of store files (SQLite databases) that another program uses as a person's mail
// client would, the copy slowed (QV_STORE_BLOCK_DELAY_US, see CMakeLists.txt) so that it spans many
// of that program's commits.
#include "engine/core/BackupServer.h"
#include "engine/core/tests/BackupFixture.h"
#include "interfaces/EngineTypes.h"
#include "platform/automation/EventSink.h"
#include "platform/outlook/Store.h"
#include "tests/support/OtherStoreProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace qv;
using qv::test::BackupFixture;
using qv::test::OtherStoreProgram;

namespace {

using CopyCheck = OtherStoreProgram::CopyCheck;

class BackupStoreCopyTest : public BackupFixture
{
protected:
    void SetUp() override
    {
        BackupFixture::SetUp();
        makeFolder(QStringLiteral("source"));
        m_folder = makeFolder(QStringLiteral("backup"));
        m_server = std::make_shared<BackupServer>();
        m_connection = EventConnection(m_server->handle(), [this](const QString&, QVariantList& args) {
            const auto event = SBBackupEvent(args.at(0).toInt());
            if (event == SBBackupEvent::BEProgress) {
                m_progress << args.at(1).toLongLong();
                if (m_onProgress)
                    m_onProgress();
            }
            if (event == SBBackupEvent::BEFileComplete)
                m_copies.append(OtherStoreProgram::checkCopy(copyPath()));
            else if (event == SBBackupEvent::BEError)
                m_errors.append(args.at(1).toString());
            m_ended = m_ended || event == SBBackupEvent::BEComplete || event == SBBackupEvent::BECancel;
        });
    }
    void TearDown() override
    {
        m_connection.disconnect();
        m_server.reset();
        QCoreApplication::sendPostedEvents();
        BackupFixture::TearDown();
    }

    // A store file with an item and about that much attached to it, held by nothing.
    QString makeStore(int mebibytes)
    {
        const QString file = path(QStringLiteral("source/store.pst"));
        {
            const std::shared_ptr<outlook::Store> store = outlook::Store::open(file, true, false);
            store->exec(
                QStringLiteral(
                    "INSERT INTO items(entry_id, folder_id, type_name, subject) VALUES (?, ?, 'MailItem', 'first')"),
                { outlook::Store::newEntryID(), store->rootFolderId() });
            store->close();
        }
        EXPECT_EQ(
            QProcess::execute(OtherStoreProgram::path(), { QStringLiteral("grow"), file, QString::number(mebibytes) }),
            0);
        return file;
    }
    QString copyPath() const { return path(QStringLiteral("backup/store.pst")); }

    // Runs what is queued and waits for the run's end.
    void run()
    {
        m_ended = false;
        m_server->Run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_ended; }, 120000));
    }

    QString m_folder;
    std::shared_ptr<BackupServer> m_server;
    EventConnection m_connection;
    QList<CopyCheck> m_copies;
    QStringList m_errors;
    QList<qint64> m_progress;
    std::function<void()> m_onProgress;
    bool m_ended = false;
};

// The copy of a store that spans some hundred blocks (slowed to take a second or so) is followed a
// few times a second, not block by block, ending with its whole size; and a listener that keeps its
// answer to a progress event holds the copy up not at all: the copy is whole meanwhile. (A progress
// event followed every block, and the copy waited for each answer: a quarter of the disk's pace with
// a listener across processes.)
TEST_F(BackupStoreCopyTest, ProgressFollowsTheCopyAFewTimesASecondWithoutHoldingItUp)
{
    const QString store = makeStore(16);
    const qint64 size = QFileInfo(store).size();
    const qint64 blocks = (size + BackupServer::blockSize - 1) / BackupServer::blockSize;
    ASSERT_GE(blocks, 250);
    ASSERT_EQ(m_server->Add(store, m_folder), qint32(SBBackupError::BENone));
    run();
    ASSERT_EQ(m_copies.size(), 1) << m_errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(m_progress.size(), 2) << "the copy took a second at least";
    EXPECT_LE(m_progress.size(), blocks / 4);
    EXPECT_EQ(m_progress.last(), size);
    EXPECT_TRUE(std::is_sorted(m_progress.cbegin(), m_progress.cend()));

    // The listener holds its answer to the first progress event until the copy is whole on the disk:
    // the new copy, which has no name in the backup folder until it is complete, is one of this
    // process's open files there.
    const auto copyWhole = [&] {
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        const QStringList open = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        return std::any_of(open.cbegin(), open.cend(), [&](const QString& descriptor) {
            const QString target = QFile::symLinkTarget(descriptors.filePath(descriptor));
            struct stat status
            {
            };
            return target.startsWith(m_folder + QLatin1Char('/')) && ::fstat(descriptor.toInt(), &status) == 0
                && status.st_size == size;
        });
    };
    bool wholeWhileHeld = false;
    m_onProgress = [&] {
        if (m_progress.size() == 1)
            wholeWhileHeld = QTest::qWaitFor(copyWhole, 30000);
    };
    m_progress.clear();
    m_copies.clear();
    ASSERT_EQ(m_server->Add(store, m_folder), qint32(SBBackupError::BENone));
    run();
    EXPECT_TRUE(wholeWhileHeld) << "the copy waited for the listener's answer";
    ASSERT_EQ(m_copies.size(), 1) << m_errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(m_copies.first().integrity, QStringLiteral("ok"));
    EXPECT_EQ(m_progress.last(), size);
}

// Another program commits to the store some 60 times a second throughout the copies: each copy is
// the store as of one of its commits, whole, and that program's commits wait for it and go on. (A
// copy that a very slow machine made keep that program waiting too long is reported not copied
// instead.) (Copied as it stood, the store's pages came from different commits: a damaged copy,
// reported as copied.)
TEST_F(BackupStoreCopyTest, AStoreAnotherProgramCommitsToIsCopiedAsOfOneCommit)
{
    const QString store = makeStore(4);
    OtherStoreProgram other(QStringLiteral("commit-steadily"), store, { QStringLiteral("60") });
    ASSERT_TRUE(other.isReady());
    constexpr int copies = 4;
    for (int i = 0; i < copies; ++i)
        ASSERT_EQ(m_server->Add(store, m_folder), qint32(SBBackupError::BENone));
    run();
    for (const QString& error : std::as_const(m_errors))
        EXPECT_TRUE(error.contains(QStringLiteral("kept writing"))) << error.toStdString();
    EXPECT_EQ(m_copies.size() + m_errors.size(), copies);
    EXPECT_FALSE(m_copies.isEmpty());
    for (const CopyCheck& copy : std::as_const(m_copies)) {
        EXPECT_EQ(copy.integrity, QStringLiteral("ok"));
        EXPECT_TRUE(copy.oneCommit);
    }
    EXPECT_FALSE(other.output().contains("failed")) << "the other program's commit failed";
}

// A store under another program's lock is not queued (refused and logged), nor copied when the lock
// comes after it was queued; the earlier copy stays. A program that merely keeps the file open
// holds nothing: the store is copied, whole.
TEST_F(BackupStoreCopyTest, AStoreAnotherProgramHoldsIsNeitherQueuedNorCopied)
{
    const QString store = makeStore(1);
    const struct
    {
        const char* mode;
        bool held;
    } cases[] = { { "read", true }, { "write", true }, { "exclusive", true }, { "open", false } };
    for (const auto& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        QFile::remove(copyPath());
        m_copies.clear();
        m_errors.clear();
        {
            const OtherStoreProgram other(mode, store);
            ASSERT_TRUE(other.isReady()) << c.mode;
            m_log->takeLines();
            EXPECT_EQ(m_server->Add(store, m_folder),
                qint32(c.held ? SBBackupError::BECantReadSourceFile : SBBackupError::BENone))
                << c.mode;
            const QStringList logged = m_log->takeLines();
            EXPECT_EQ(logged.size(), c.held ? 1 : 0) << c.mode;
            if (c.held && !logged.isEmpty()) {
                EXPECT_TRUE(logged.first().contains(QStringLiteral("held by another program"))) << c.mode;
            }
            run();
            EXPECT_EQ(m_copies.size(), c.held ? 0 : 1) << c.mode;
        }
        if (!c.held) {
            ASSERT_EQ(m_copies.size(), 1);
            EXPECT_EQ(m_copies.first().integrity, QStringLiteral("ok"));
            continue;
        }
        // Queued while free, held when its copy comes.
        ASSERT_EQ(m_server->Add(store, m_folder), qint32(SBBackupError::BENone)) << c.mode;
        const OtherStoreProgram other(mode, store);
        ASSERT_TRUE(other.isReady()) << c.mode;
        run();
        EXPECT_EQ(m_copies.size(), 0) << c.mode;
        ASSERT_EQ(m_errors.size(), 1) << c.mode;
        EXPECT_TRUE(m_errors.first().contains(QStringLiteral("held by another program")))
            << m_errors.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(copyPath())) << c.mode;
    }
}

// The copy of a large store keeps another program's commit waiting only so long: the copy is let
// go, that program commits, and the copy starts again; after its last attempt the store is
// reported not copied, with no copy left, and none of that program's commits failed.
TEST_F(BackupStoreCopyTest, ACopyThatKeepsAWriterWaitingTooLongIsLetGoAndReported)
{
    const QString store = makeStore(64);
    OtherStoreProgram other(QStringLiteral("commit-steadily"), store, { QStringLiteral("20") });
    ASSERT_TRUE(other.isReady());
    ASSERT_EQ(m_server->Add(store, m_folder), qint32(SBBackupError::BENone));
    run();
    EXPECT_EQ(m_copies.size(), 0);
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(m_errors.first().contains(QStringLiteral("kept writing"))) << m_errors.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(copyPath()));
    EXPECT_FALSE(m_server->RunSucceeded());
    EXPECT_FALSE(other.output().contains("failed")) << "the other program's commit failed";
}

} // namespace
