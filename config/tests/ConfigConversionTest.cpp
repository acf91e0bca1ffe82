// Version conversion: which files are step programs, the route from the stored version to 1,
// the order the programs run in, and the failures.
#include "config/ConfigConversion.h"
#include "config/ConfigEntry.h"
#include "config/ConvertStep.h"

#include "tests/support/RecordingErrorLog.h"
#include "platform/desktop/Shell.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs ConfigConversion against a folder of empty files and a tree of its own. The start hook
// takes the place of each step program: it notes what was started and moves the tree's "Version"
// entry, so that a test can compare the programs, their order and the version at the end. The hook
// and the wait limit are static settings, which is why the destructor puts both back.
class ConfigConversionTest : public ::testing::Test
{
protected:
    ConfigConversionTest()
        : m_folder(QDir(test::testHome()).filePath(QStringLiteral("steps")))
        , m_tree(ConfigEntry::make())
    {
        // Empties the folder first, since a file left by another test would count as a step here.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_tree->SetName(QStringLiteral("Root"), false);
        // A step program sets the version it converts to; one named in m_idle does nothing.
        Shell::setStartHook([this](const QString& program, const QStringList& arguments) {
            // Noted before the idle check, so a program that does nothing still appears as
            // started.
            m_started << QFileInfo(program).fileName();
            m_programs << program;
            EXPECT_TRUE(arguments.isEmpty());
            const QString name = QFileInfo(program).fileName();
            if (m_idle.contains(name))
                return true;
            // Without its last four characters "Step-Config-2-3.exe" splits into four parts, and
            // parts 2 and 3 are the versions.
            const QStringList parts = name.chopped(4).split(QLatin1Char('-'));
            const qint16 version = ConvertStep::storedVersion(m_tree->handle());
            // Adding 0.5 and cutting off the fraction rounds half up: 1.5 gives 2, 0.4 gives 0.
            const qint16 low = qint16(parts.at(2).toDouble() + 0.5), high = qint16(parts.at(3).toDouble() + 0.5);
            // A step works both ways: at its low version it moves to the high one, otherwise to
            // the low one. With 2-3 a tree at 3 goes to 2.
            m_tree->SetContent(QVariant::fromValue(version == low ? high : low), QStringLiteral("Version"));
            return true;
        });
        ConvertStep::setWaitLimit(0);
    }
    ~ConfigConversionTest() override
    {
        // The hook holds this fixture's pointer, so it must be gone before the members are.
        Shell::setStartHook({});
        ConvertStep::setWaitLimit(60000);
    }

    void addFiles(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(QDir(m_folder).filePath(name));
            // A failed ASSERT leaves this helper but not the test that called it.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    void setVersion(int version)
    {
        m_tree->SetContent(QVariant::fromValue(qint16(version)), QStringLiteral("Version"));
    }
    qint16 version() { return ConvertStep::storedVersion(m_tree->handle()); }

    // Declared first and so destroyed last: the tree and the converter go while the log is still
    // in place.
    test::ScopedErrorLog m_errorLog;
    QString m_folder;
    std::shared_ptr<ConfigEntry> m_tree;
    ConfigConversion m_convert;
    QStringList m_started;
    QStringList m_programs;
    QStringList m_idle;
};

TEST_F(ConfigConversionTest, RunsTheRouteFromTheStoredVersionDownToOne)
{
    addFiles(
        { QStringLiteral("Step-Config-1-2.EXE"), QStringLiteral("Step-Config-2-3.exe"), QStringLiteral("notes.txt") });
    ASSERT_TRUE(m_convert.SetPath(m_folder));
    setVersion(3);
    EXPECT_TRUE(m_convert.Convert(m_tree->handle()));
    // From 3 the 2-3 step leads to 2 and the 1-2 step to 1, whatever the case of the extension.
    // The text file takes no part.
    EXPECT_EQ(m_started, QStringList({ "Step-Config-2-3.exe", "Step-Config-1-2.EXE" }));
    EXPECT_EQ(m_programs.first(), QDir(m_folder).filePath(QStringLiteral("Step-Config-2-3.exe")));
    EXPECT_EQ(version(), 1);
    EXPECT_TRUE(m_errorLog->lines().isEmpty());
}

TEST_F(ConfigConversionTest, ATreeAtVersionOneNeedsNoStep)
{
    addFiles({ QStringLiteral("Step-Config-1-2.EXE") });
    m_convert.SetPath(m_folder);
    setVersion(1);
    EXPECT_TRUE(m_convert.Convert(m_tree->handle()));
    EXPECT_TRUE(m_started.isEmpty());
    // Even without a step list.
    ConfigConversion fresh;
    EXPECT_TRUE(fresh.Convert(m_tree->handle()));
}

TEST_F(ConfigConversionTest, NoVersionOrNoStepListFindsNoRoute)
{
    addFiles({ QStringLiteral("Step-Config-1-2.EXE") });
    m_convert.SetPath(m_folder);
    // The tree has no "Version" entry yet, so there is no version to start from.
    EXPECT_FALSE(m_convert.Convert(m_tree->handle()));
    ConfigConversion fresh;
    setVersion(2);
    EXPECT_FALSE(fresh.Convert(m_tree->handle()));
    EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("Convert.SelectConvertStep: Object variable")));
    EXPECT_TRUE(m_started.isEmpty());
    // Text stored into the existing Integer entry would be fitted to that type. Removing the entry
    // first lets "two" stay as text.
    m_tree->Remove(QStringLiteral("Version"));
    m_tree->SetContent(QStringLiteral("two"), QStringLiteral("Version"));
    EXPECT_FALSE(m_convert.Convert(m_tree->handle()));
    EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("Convert.Convert: Type mismatch (13)")));
}

// SetFile judges the name alone, as no files are made here. The prefix must match in case, the
// extension need not, and the versions keep the order of the name: 2-1 has low 2 and high 1. 40000
// is above 32767, the largest qint16, and is logged as an overflow.
TEST_F(ConfigConversionTest, OnlyFilesOfTheStepFormAreSteps)
{
    const struct
    {
        const char* name;
        bool taken;
        int low;
        int high;
    } cases[] = { { "Step-Config-1-2.EXE", true, 1, 2 }, { "Step-Config-2-1.exe", true, 2, 1 },
        { "Step-Config-1.5-3.Exe", true, 2, 3 }, { "step-Config-1-2.EXE", false, 0, 0 },
        { "Step-config-1-2.EXE", false, 0, 0 }, { "Step-Config-1-2-3.EXE", false, 0, 0 },
        { "Step-Config-0-2.EXE", false, 0, 0 }, { "Step-Config-1-2.txt", false, 0, 0 },
        { "Step-Config-x-2.EXE", false, 0, 0 }, { "Step-Config-40000-2.EXE", false, 0, 0 } };
    for (const auto& c : cases) {
        ConvertStep step;
        EXPECT_EQ(step.SetFile(QDir(m_folder).filePath(QString::fromLatin1(c.name))), c.taken) << c.name;
        EXPECT_EQ(step.LowVersion(), c.low) << c.name;
        EXPECT_EQ(step.HighVersion(), c.high) << c.name;
        EXPECT_EQ(step.File().isEmpty(), !c.taken) << c.name;
    }
    EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("ConvertStep.SetFile: Overflow (6)")));
}

TEST_F(ConfigConversionTest, AStepThatDoesNotReachItsVersionStopsTheConversion)
{
    addFiles({ QStringLiteral("Step-Config-1-2.EXE"), QStringLiteral("Step-Config-2-3.EXE") });
    m_idle << QStringLiteral("Step-Config-2-3.EXE");
    m_convert.SetPath(m_folder);
    setVersion(3);
    EXPECT_FALSE(m_convert.Convert(m_tree->handle()));
    EXPECT_EQ(m_started, QStringList({ "Step-Config-2-3.EXE" }));
    // The version is still 3 after the first step, so the 1-2 step is never started and one line
    // names the step that failed.
    EXPECT_EQ(m_errorLog->lines(),
        QStringList({ "Config Convert.Convert: Conversion step failed: Step-Config-2-3.EXE (0)" }));
}

TEST_F(ConfigConversionTest, ACandidatePassingTheTargetEndsTheScanOfItsLevel)
{
    // Listed first, 0.4 rounds to version 0, below the target: the fitting step after it is not tried.
    addFiles({ QStringLiteral("Step-Config-0.4-4.EXE"), QStringLiteral("Step-Config-1-4.EXE") });
    m_convert.SetPath(m_folder);
    setVersion(4);
    EXPECT_FALSE(m_convert.Convert(m_tree->handle()));
    EXPECT_TRUE(m_started.isEmpty());
}

// Steps that lead back to a version on the search path must not make the search loop.
TEST_F(ConfigConversionTest, CyclesOfStepsEndTheSearch)
{
    addFiles({ QStringLiteral("Step-Config-5-2.EXE"), QStringLiteral("Step-Config-2-5.EXE"),
        QStringLiteral("Step-Config-3-3.EXE") });
    m_convert.SetPath(m_folder);
    // 5 leads to 2 and 2 back to 5, so 1 is out of reach. From 3 the one step leads to 3 again.
    EXPECT_FALSE(m_convert.findConversionRoute(5, 1));
    EXPECT_FALSE(m_convert.findConversionRoute(3, 1));
    EXPECT_FALSE(m_convert.findConversionRoute(2, 9));
    // A route may also go upwards, here in the single step 2-5.
    EXPECT_TRUE(m_convert.findConversionRoute(2, 5));
    EXPECT_EQ(m_convert.route().size(), 1);
}

TEST_F(ConfigConversionTest, AMissingFolderFailsWithAnEmptyStepList)
{
    EXPECT_FALSE(m_convert.SetPath(QDir(m_folder).filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(m_errorLog->hasLineContaining(QStringLiteral("Convert.SetPath: Path not found")));
    setVersion(2);
    m_errorLog->takeLines();
    // After a failed SetPath there is an empty list rather than none, so Convert finds no route
    // and logs nothing. A converter that never had a path logs "Object variable" instead.
    EXPECT_FALSE(m_convert.Convert(m_tree->handle()));
    EXPECT_TRUE(m_errorLog->lines().isEmpty());
}

} // namespace
