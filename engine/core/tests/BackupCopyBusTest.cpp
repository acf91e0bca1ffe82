// The engine's background file copy across real processes on the private bus, with every process's
// call bound shortened, the copy slowed to stand in for a far larger store file and the listener
// backlog's age shortened (see CMakeLists.txt). A second client starts the copy and stops (SIGSTOP)
// while it listens; this process calls the engine meanwhile.
#include "tests/support/ClientProcess.h"
#include "tests/support/EngineBusFixture.h"

#include "platform/automation/AutomationError.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.output().contains("copying"); }, 30000));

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

} // namespace
