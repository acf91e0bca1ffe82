// The engine's background file copy across real processes on the private bus, with every process's
// call bound shortened, the copy slowed to stand in for a far larger store file and the listener
// backlog's age shortened (see CMakeLists.txt). A second client starts the copy and stops (SIGSTOP)
// while it listens; this process calls the engine meanwhile. And a copy asked into its store's own
// folder while another program commits to that store.
#include "tests/support/ClientProcess.h"
#include "tests/support/EngineBusFixture.h"

#include "interfaces/BackupServerEvents.h"
#include "interfaces/BackupServerRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/outlook/Store.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/PrintQString.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace qv;

namespace {

using BackupCopyBusTest = test::EngineBusFixture;

TEST_F(BackupCopyBusTest, TheEngineAnswersCallsWhileItCopiesForAStoppedListener)
{
    // Many more blocks than the bound lets the copy hold the engine (each slowed in the engine).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("store.pst"));
    constexpr qint64 sourceSize = 160 * 65400 + 123;
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(sourceSize));
    }
    const QString backup = folder.filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(backup));
    const QString copy = QDir(backup).filePath(QStringLiteral("store.pst"));
    const auto copied = [&] { return QFileInfo(copy).size() == sourceSize; };

    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    const ObjectHandle engine = EngineClient::stowlet().handle();

    // The copy's only listener stops at its first progress, leaving that event unanswered.
    test::ClientProcess listener(QStringLiteral(QV_ENGINE_TEST_CLIENT),
        { QStringLiteral("backup"), source, backup, QStringLiteral("wait") }, 30000);
    ASSERT_TRUE(listener.isReady()) << listener.output().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.output().contains("copying"); }, 60000))
        << listener.output().toStdString() << listener.errorOutput().toStdString();

    // Each call made while the copy goes on is answered within the bound.
    int callsDuringCopy = 0;
    QElapsedTimer patience;
    patience.start();
    while (!copied() && !patience.hasExpired(120000)) {
        try {
            engine.get(QStringLiteral("Logging"));
        } catch (const AutomationError& failure) {
            FAIL() << "a call during the copy failed: " << failure.what();
        }
        ++callsDuringCopy;
        QTest::qWait(200);
    }
    EXPECT_TRUE(copied()) << "the copy did not end";
    EXPECT_GE(callsDuringCopy, 3) << "the copy ended before the engine was called";

    // The stopped listener was let go of under the backlog's bounds: run again, it is told so and
    // advises again.
    listener.signal(SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.output().contains("readvised"); }, 30000))
        << listener.output().toStdString();
}

// Another program commits to a store some 60 times a second while a client of the engine asks for
// its copy into the store's own folder, by that folder's path, another spelling of it and a link to
// it: each is refused, and a run copies nothing. A copy queued into a folder that becomes a link to
// the store's folder before the run fails with its reason. The store stays the file that program
// writes: each of its commits lands, none fails. (The copy took the store's place: that program's
// commit made during the copy was lost, and all its later ones failed.)
TEST_F(BackupCopyBusTest, TheStoresOwnFolderIsRefusedForItsCopyWhileAnotherProgramCommits)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stores = folder.filePath(QStringLiteral("stores"));
    ASSERT_TRUE(QDir().mkpath(stores));
    const QString store = QDir(stores).filePath(QStringLiteral("Store.pst"));
    {
        const std::shared_ptr<outlook::Store> made = outlook::Store::open(store, true, false);
        made->close();
    }
    ASSERT_TRUE(QFile::link(stores, folder.filePath(QStringLiteral("link-to-stores"))));
    const quint64 original = test::OtherStoreProgram::fileAt(store);
    test::OtherStoreProgram other(QStringLiteral("commit-steadily"), store, { QStringLiteral("60") });
    ASSERT_TRUE(other.isReady());

    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    const BackupServerRef server = BackupServerRef::create();
    QStringList events;
    bool ended = false;
    BackupServerEvents listener;
    listener.onStatus = [&](SBBackupEvent event, const QString& description, bool&) {
        events << QString::number(qint32(event)) + QLatin1Char(' ') + description;
        ended = ended || event == SBBackupEvent::BEComplete || event == SBBackupEvent::BECancel;
    };
    listener.connect(server);
    const auto runAndWait = [&] {
        events.clear();
        ended = false;
        server.Run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
        return events;
    };

    for (const QString& own :
        QStringList { stores, stores + QStringLiteral("/./"), folder.filePath(QStringLiteral("link-to-stores")) }) {
        SCOPED_TRACE(own.toStdString());
        EXPECT_EQ(server.Add(store, own), SBBackupError::BECantOverwriteDestinationFolder);
    }
    EXPECT_FALSE(server.WorkToDo());
    EXPECT_EQ(runAndWait(), (QStringList { "0 ", "1 " }));

    const QString later = folder.filePath(QStringLiteral("later"));
    ASSERT_TRUE(QDir().mkpath(later));
    ASSERT_EQ(server.Add(store, later), SBBackupError::BENone);
    ASSERT_TRUE(QDir(later).removeRecursively());
    ASSERT_TRUE(QFile::link(stores, later));
    const QStringList run = runAndWait();
    EXPECT_EQ(run.size(), 4);
    EXPECT_TRUE(run.value(2).startsWith(QStringLiteral("4 "))
        && run.value(2).contains(QStringLiteral("would take the place of the file itself")))
        << run.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(server.RunSucceeded());

    // That program's commits go on landing in the store file at its path.
    const qint64 landed = test::OtherStoreProgram::newestCommit(store);
    EXPECT_GT(landed, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::OtherStoreProgram::newestCommit(store) > landed + 10; }, 30000))
        << "that program's commits no longer reach the store";
    EXPECT_EQ(test::OtherStoreProgram::fileAt(store), original) << "the store was replaced";
    EXPECT_FALSE(other.output().contains("failed")) << other.output().toStdString();
    listener.disconnect();
}

// The copy into the store's own folder is refused as such while another program holds the store
// for good, and a store that another program holds for a moment (a commit stretched by a loaded
// machine) is waited for and queued. (The hold was asked first, and a hold of over 100 ms made the
// store unreadable: the refusal depended on the instant of that program's commit.)
TEST_F(BackupCopyBusTest, AStoreHeldByAnotherProgramIsJudgedByItsDestinationFirstAndABriefHoldIsWaitedFor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString stores = folder.filePath(QStringLiteral("stores"));
    const QString backup = folder.filePath(QStringLiteral("backup"));
    ASSERT_TRUE(QDir().mkpath(stores));
    ASSERT_TRUE(QDir().mkpath(backup));
    const QString store = QDir(stores).filePath(QStringLiteral("Store.pst"));
    {
        const std::shared_ptr<outlook::Store> made = outlook::Store::open(store, true, false);
        made->close();
    }
    const AttachResult attached = EngineClient::attach();
    ASSERT_TRUE(attached) << attached.reason().toStdString();
    const BackupServerRef server = BackupServerRef::create();
    {
        const test::OtherStoreProgram writer(QStringLiteral("write"), store);
        ASSERT_TRUE(writer.isReady());
        EXPECT_EQ(server.Add(store, stores), SBBackupError::BECantOverwriteDestinationFolder);
        EXPECT_EQ(server.Add(store, stores + QStringLiteral("/./")), SBBackupError::BECantOverwriteDestinationFolder);
        EXPECT_EQ(server.Add(store, backup), SBBackupError::BECantReadSourceFile);
        EXPECT_FALSE(server.WorkToDo());
    }
    test::OtherStoreProgram reader(QStringLiteral("hold-read"), store, { QStringLiteral("250") }, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.output().contains("reading"); }, 30000))
        << reader.output().toStdString();
    EXPECT_EQ(server.Add(store, backup), SBBackupError::BENone);
    EXPECT_TRUE(server.WorkToDo());
}

} // namespace
