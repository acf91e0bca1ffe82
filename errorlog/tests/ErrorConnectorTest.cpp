// The connector in-process: one shared Error for all connectors, and the Error's life after the
// last connector has gone.
#include "platform/automation/AutomationError.h"
#include "errorlog/Error.h"
#include "errorlog/ErrorConnector.h"
#include "errorlog/tests/LogFileReader.h"
#include "tests/support/PinnedLocale.h"
#include "platform/desktop/ProgramSettings.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace qv;
using test::linesWithoutStamps;

namespace {

// Follows the shared Error through its life by creating and dropping ErrorConnector handles in one
// process. The connector count, the shared Error, the log lines and a stored setting show at which
// release something ends. Releases are written out as assignments of an empty handle because their
// order is what is being tested.
const QByteArray startLine = "<stamp> : Start : ErrorLog :  :  : - : ";
const QByteArray stopLine = "<stamp> : Stop : ErrorLog :  :  : - : ";

class ErrorConnectorTest : public ::testing::Test
{
protected:
    // The folder and the stored settings outlive a test, so they are cleared first; the exact line
    // lists and the check for a still empty setting depend on it.
    void SetUp() override
    {
        QDir(AppFolders::localAppData() + QStringLiteral("/Orvane")).removeRecursively();
        ProgramSettings::remove(Error::appTitle, Error::settingsSection);
    }
    // The count is shared by the whole process. A test's local handles are gone before this runs,
    // so anything above 0 is a connector that would carry over into the next test.
    void TearDown() override { EXPECT_EQ(ErrorConnector::connectorCount(), 0); }

    test::PinnedLocale m_locale { "en_GB" };
};

TEST_F(ErrorConnectorTest, TwoConnectorsShareOneErrorWithOneStartLine)
{
    // The temporary shared_ptr is gone after this statement, so the handle alone keeps the
    // connector alive.
    ObjectHandle first = std::make_shared<ErrorConnector>()->handle();
    ObjectHandle second = std::make_shared<ErrorConnector>()->handle();
    EXPECT_EQ(ErrorConnector::connectorCount(), 2);
    const ObjectHandle error = toHandle(first.get(QStringLiteral("Error")));
    EXPECT_TRUE(error.isSameObject(toHandle(second.get(QStringLiteral("Error")))));
    EXPECT_EQ(linesWithoutStamps(), QList<QByteArray> { startLine });
    EXPECT_EQ(second.get(QStringLiteral("LogPath")).toString(), test::logFilePath());
}

TEST_F(ErrorConnectorTest, TheErrorEndsOnlyWhenTheLastConnectorAndTheLastClientHaveLetGo)
{
    ObjectHandle first = std::make_shared<ErrorConnector>()->handle();
    ObjectHandle second = std::make_shared<ErrorConnector>()->handle();
    ObjectHandle error = toHandle(first.get(QStringLiteral("Error")));
    error.call(QStringLiteral("Initialize"), { QStringLiteral("Store"), QStringLiteral("Stowlet") });

    first = {};
    EXPECT_TRUE(ErrorConnector::sharedError());
    EXPECT_EQ(linesWithoutStamps(), QList<QByteArray> { startLine });

    second = {};
    // The shared Error is gone from here although the handle still holds the object, so no stop
    // line is written yet.
    EXPECT_FALSE(ErrorConnector::sharedError());
    EXPECT_EQ(linesWithoutStamps(), QList<QByteArray> { startLine });
    EXPECT_EQ(ProgramSettings::value(Error::appTitle, Error::settingsSection, Error::maxFileSizeKey), QString());

    // A connector made now makes a new Error while the old one is still held.
    ObjectHandle third = std::make_shared<ErrorConnector>()->handle();
    EXPECT_FALSE(toHandle(third.get(QStringLiteral("Error"))).isSameObject(error));
    // Nobody else holds the third connector's Error, so it ends here and writes the first of the
    // two stop lines.
    third = {};

    error = {};
    // The old one's end: its leak report went to viewers only, its "Stop" line to the file.
    EXPECT_EQ(linesWithoutStamps(), (QList<QByteArray> { startLine, startLine, stopLine, stopLine }));
    // Empty while the first Error was still held, the setting is stored once both Errors have
    // ended.
    EXPECT_EQ(ProgramSettings::value(Error::appTitle, Error::settingsSection, Error::maxFileSizeKey),
        QStringLiteral("50000"));
}

TEST_F(ErrorConnectorTest, ComponantAndVersion)
{
    const ObjectHandle connector = std::make_shared<ErrorConnector>()->handle();
    EXPECT_EQ(connector.get(QStringLiteral("Componant")).toString(), QStringLiteral("ErrorLog"));
    EXPECT_EQ(connector.get(QStringLiteral("Version")).toString(),
        QStringLiteral("%1.%2.%3")
            .arg(AppFolders::majorVersion())
            .arg(AppFolders::minorVersion())
            .arg(AppFolders::revision()));
    EXPECT_THROW(connector.let(QStringLiteral("Componant"), QStringLiteral("x")), AutomationError);
}

} // namespace
