// The quick-setup panel's layout in-process, against a local configuration tree: where each control
// goes for given metrics and panel size, and what a missing section or an overflow leaves.
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "config/ConfigEntry.h"
#include "interfaces/ConfigClient.h"
#include "tests/support/LocalConfigTree.h"
#include "tests/support/PrintQString.h"
#include "tests/support/RecordingErrorLog.h"
#include "tests/support/TestHome.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// The spelling is part of the key and has to match the path the panel reads. Corrected here alone,
// setText would fill a section the panel never looks in.
const QString s_strings = QStringLiteral("Componants.StowletControl.Strings.QuickSetup.");

// Only the border and row height vary between tests. Both arrive as 16-bit values, so a row height
// of 10000 still fits and an overflow can arise only in the sums the layout makes from it.
FormLayoutMetrics metrics(qint16 border, qint16 rowHeight)
{
    FormLayoutMetrics m;
    m.border = LayoutMetric(border);
    m.rowHeight = LayoutMetric(rowHeight);
    m.buttonWidth = LayoutMetric(1000);
    m.formBLRBorder = LayoutMetric(60);
    m.textOffset = LayoutMetric(30);
    m.labelColumnWidth = LayoutMetric(2000);
    return m;
}

// Each test gets its own fixture, so entries and metrics set in one test do not carry over through
// these members.
class QuickSetupLayoutTest : public ::testing::Test
{
protected:
    // The body runs after every member is built, so the tree exists before root() is asked for,
    // and the panel already holds its context. The panel therefore has to pick up configuration
    // and metrics when it lays out, not when it is constructed.
    QuickSetupLayoutTest()
    {
        context.setConfig(ConfigClient::root());
        context.setMetrics(metrics(60, 300));
    }

    // One call is enough to make the section present. Tests that expect layoutIn to succeed make
    // at least one first.
    void setText(const char* key, const QString& text) const
    {
        tree->Entry(s_strings + QString::fromLatin1(key), true, QStringLiteral("String"), text);
    }
    // A control not yet placed gives a null rectangle. Places inside a frame count from that
    // frame's corner: dtpReference is at 480 although its frame starts at 960.
    QRect at(const char* name) const { return panel.placeOf(QString::fromLatin1(name)); }
    template <typename T> T* control(const char* name) const
    {
        // findChild matches type as well as name and gives null otherwise. Callers dereference the
        // result unchecked, so both must be right.
        return panel.findChild<T*>(QString::fromLatin1(name));
    }

    // Declaration order matters: the panel takes the context, so it is built after it and
    // destroyed before it.
    test::ScopedErrorLog errorLog;
    test::LocalConfigTree tree { QDir(test::testHome()).filePath(QStringLiteral("Config.xml")) };
    PanelContext context;
    QuickSetupPanel panel { context, nullptr };
};

// The worked example: B 60, R 300, BW 1000, F 60, T 30, L 2000 on a panel of 8000 by 5000.
TEST_F(QuickSetupLayoutTest, TheWorkedExamplePlacesEveryControl)
{
    setText("cmdOK", QStringLiteral("OK"));
    ASSERT_TRUE(panel.layoutIn(8000, 5000));
    // The width inside the borders is 8000 - 120 = 7880, and a quarter of it is 1970. The left
    // frames take three quarters less 120, which is 5790, and the right one starts at 5910. The
    // button row's top is 5000 - 300 - 60 = 4640.
    const struct {
        const char* name;
        QRect place;
    } expected[] = {
        { "fraPeriod", { 60, 60, 5790, 840 } },
        { "optAnnual", { 60, 120, 5670, 300 } },
        { "optQuarter", { 60, 480, 5670, 300 } },
        { "fraReference", { 60, 960, 5790, 840 } },
        { "chkNotFirstDay", { 60, 120, 5670, 300 } },
        { "dtpReference", { 60, 480, 5670, 300 } },
        { "fraStorage", { 60, 1860, 5790, 1920 } },
        { "lblStore", { 60, 150, 2000, 300 } },
        { "cmdBrowseStore", { 4670, 120, 1000, 300 } },
        { "txtStorePath", { 60, 480, 5670, 300 } },
        { "lblBackup", { 60, 870, 2000, 300 } },
        { "cmdBrowseBackup", { 4670, 840, 1000, 300 } },
        { "txtBackupPath", { 60, 1200, 5670, 300 } },
        { "lblRecover", { 60, 1590, 4550, 300 } },
        { "cmdRecover", { 4670, 1560, 1000, 300 } },
        { "fraDefaultFolders", { 5910, 60, 1970, 1870 } },
        { "chkEmails", { 60, 120, 1850, 300 } },
        { "chkCalendar", { 60, 480, 1850, 300 } },
        { "chkTasks", { 60, 840, 1850, 300 } },
        { "chkContacts", { 60, 1200, 1850, 300 } },
        { "chkNotes", { 60, 1560, 1850, 300 } },
        { "cmdConfigMore", { 5880, 4640, 2000, 300 } },
        { "cmdHelp", { 4820, 4640, 1000, 300 } },
        { "cmdCancel", { 3760, 4640, 1000, 300 } },
        { "cmdOK", { 2700, 4640, 1000, 300 } },
    };
    for (const auto& [name, place] : expected)
        EXPECT_EQ(at(name), place) << name;
    // The label column keeps its width whatever the panel's; the columns and buttons follow it.
    ASSERT_TRUE(panel.layoutIn(10000, 6000));
    EXPECT_EQ(at("lblStore").width(), 2000);
    EXPECT_EQ(at("fraPeriod").width(), 7290); // 9880 / 4 * 3 - 120
    EXPECT_EQ(at("fraDefaultFolders").width(), 2470);
    EXPECT_EQ(at("cmdOK").top(), 5640);
    // A column of a half rounds to even: (8002 - 120) / 4 = 1970.5.
    ASSERT_TRUE(panel.layoutIn(8002, 5000));
    EXPECT_EQ(at("fraDefaultFolders").width(), 1970);
    // Only the final value is rounded. Rounding the quarter to 1970 first would give 5790 here.
    EXPECT_EQ(at("fraPeriod").width(), 5792); // 5911.5 - 120 = 5791.5
}

TEST_F(QuickSetupLayoutTest, TextsAndTipsComeFromTheSectionAndTheFoldersFrameKeepsItsCaption)
{
    setText("fraDefaultFolders", QStringLiteral("Configured"));
    setText("chkEmails", QStringLiteral("Mail"));
    setText("chkEmails-Tip", QStringLiteral("Mail tip"));
    setText("txtStorePath", QStringLiteral("/somewhere"));
    // Set beforehand so that the empty tip expected below proves the layout clears an old one.
    control<QCheckBox>("chkCalendar")->setToolTip(QStringLiteral("old"));
    ASSERT_TRUE(panel.layoutIn(8000, 5000));
    EXPECT_EQ(control<QGroupBox>("fraDefaultFolders")->title(), QStringLiteral("Monitor and File"));
    EXPECT_EQ(control<QCheckBox>("chkEmails")->text(), QStringLiteral("Mail"));
    EXPECT_EQ(control<QCheckBox>("chkEmails")->toolTip(), QStringLiteral("Mail tip"));
    EXPECT_EQ(control<QLineEdit>("txtStorePath")->text(), QStringLiteral("/somewhere"));
    // Missing keys give empty texts.
    EXPECT_TRUE(control<QCheckBox>("chkCalendar")->toolTip().isEmpty());
    EXPECT_TRUE(control<QCheckBox>("chkCalendar")->text().isEmpty());
    EXPECT_TRUE(control<QLineEdit>("txtBackupPath")->text().isEmpty());
}

TEST_F(QuickSetupLayoutTest, AMissingSectionPlacesAndCaptionsNothing)
{
    EXPECT_FALSE(panel.layoutIn(8000, 5000));
    EXPECT_TRUE(at("fraPeriod").isNull());
    // This caption is the one the button had before the layout. A present section lacking the key
    // would have emptied it.
    EXPECT_EQ(control<QPushButton>("cmdOK")->text(), QStringLiteral("OK"));
    EXPECT_EQ(errorLog->lines().size(), 1);
}

// Rows of 10000 twips take the storage frame's top past 32767: the layout stops there, with the
// controls before it placed and the overflow logged.
TEST_F(QuickSetupLayoutTest, AnOverflowStopsAtThatControl)
{
    setText("fraStorage", QStringLiteral("Stored"));
    context.setMetrics(metrics(60, 10000));
    EXPECT_FALSE(panel.layoutIn(8000, 5000));
    // Two rows make a frame of 2 * 10060 + 120 = 20240, so the storage frame's top would be 20360
    // + 20240 + 60 = 40660.
    EXPECT_EQ(at("fraReference"), QRect(60, 20360, 5790, 20240));
    EXPECT_FALSE(at("dtpReference").isNull());
    EXPECT_TRUE(at("fraStorage").isNull());
    EXPECT_TRUE(at("cmdOK").isNull());
    // Its size overflows before it is touched.
    EXPECT_EQ(control<QGroupBox>("fraStorage")->title(), QStringLiteral("Storage"));
    // Asserted, since first() must not be called on an empty list.
    ASSERT_EQ(errorLog->lines().size(), 1);
    EXPECT_EQ(errorLog->lines().first(), QStringLiteral("StowletControl frmPopup.Layout: Overflow (6)"));
}

} // namespace
