// The Periods tab against the real engine and configuration store on the private bus: the values
// shown, and the folder-name template typed and left as a person does, first while the archive
// has no periods and then once the engine has filed a demo profile into several.
#include "controlpanel/infotabs/PeriodsTab.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/MessageBox.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/PinnedLocale.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ScenarioProfile.h"
#include "tests/support/TestHome.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = 60000;
const QString yearly = QStringLiteral("File-'@yyyy'");

bool serviceRunning(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

class PeriodsTabBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(ErrorLogClient::attach());
        ScenarioProfile::build(2);
        ASSERT_TRUE(ConfigClient::attach());
        ScenarioEngine::configure(QDir(testHome()).filePath(QStringLiteral("stores")),
            QDir(testHome()).filePath(QStringLiteral("backup")));
        ConfigClient::seedSection(QStringLiteral("StowletControl"), QStringLiteral("StowletControlBootConfig.xml"),
            QStringLiteral(QV_CONTROLPANEL_SOURCE_DIR));
        s_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(s_engine->attach());
        using outlook::NameSpace;
        s_engine->createAgents(ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderSentMail,
            NameSpace::FolderCalendar, NameSpace::FolderTasks, NameSpace::FolderContacts, NameSpace::FolderNotes }));
    }

    static void TearDownTestSuite()
    {
        if (s_engine) {
            s_engine->release();
            s_engine.reset();
        }
        ConfigClient::detach();
        ErrorLogClient::detach();
        for (const char* name : { "org.qv.QVStowlet", "org.qv.QVConfig", "org.qv.QVErrorLog" })
            EXPECT_TRUE(QTest::qWaitFor([&] { return !serviceRunning(QString::fromLatin1(name)); }, waitMsecs)) << name;
    }

    void SetUp() override
    {
        m_context.setConfig(ConfigClient::root());
        m_context.setEngine(s_engine->root());
        const ErrorTrap trap(PopupWindow::component, PopupWindow::module);
        m_context.setMetrics(DialogSection::readMetrics(trap));
        m_window.resize(900, 600);
        m_tab = std::make_unique<PeriodsTab>(m_context, &m_window);
        m_tab->page()->setGeometry(10, 40, 840, 500);
        m_other = new QLineEdit(&m_window);
        m_tab->layout();
        m_window.show();
        m_tab->page()->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
        m_tab->load();
        MessageBox::takePrompts();
    }
    void TearDown() override
    {
        EXPECT_EQ(MessageBox::pendingAnswers(), 0);
        MessageBox::clearAnswers();
    }

    static HistoryRef history() { return s_engine->root().History(); }
    template <typename T> T* control(const char* name) const
    {
        T* found = m_window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* formatBox() const { return control<QLineEdit>("txtPeFormat"); }

    void typeAndLeave(const QString& text)
    {
        formatBox()->setFocus();
        formatBox()->selectAll();
        QTest::keyClicks(formatBox(), text);
        m_other->setFocus();
        QCoreApplication::processEvents();
    }
    // The message boxes shown since the last call, each answered OK.
    static int messages()
    {
        const QString incorrect = ConfigClient::root()
                                      .GetContent(DialogSection::prefix + QStringLiteral("ControlPanel.Periods.MsgFormatIncorrect"))
                                      .toString();
        int count = 0;
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts()) {
            EXPECT_EQ(prompt.text, incorrect);
            ++count;
        }
        MessageBox::clearAnswers();
        return count;
    }
    static QStringList folderNames()
    {
        QStringList names;
        for (const PeriodRef& period : history().Periods().Items())
            names.append(period.FolderName());
        return names;
    }

    static inline std::unique_ptr<ScenarioEngine> s_engine;
    PinnedLocale m_locale { "en_GB" };
    PanelContext m_context;
    QWidget m_window;
    QPointer<QLineEdit> m_other;
    std::unique_ptr<PeriodsTab> m_tab;
};

// The period's length and reference date are shown and never editable, even once the engine stops.
TEST_F(PeriodsTabBusTest, TheShownValuesAreReadOnly)
{
    EXPECT_EQ(control<QLineEdit>("txtPeNewCount")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QComboBox>("cboPeNewUnits")->currentText(), QStringLiteral("Year"));
    EXPECT_EQ(control<QDateEdit>("dtpPeReference")->date(), QDate(2000, 1, 1));
    EXPECT_EQ(formatBox()->text(), yearly);
    if (const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !folder.isEmpty())
        m_window.grab().save(QDir(folder).filePath(QStringLiteral("periods-tab.png")));
    m_tab->runningChanged(false);
    for (const char* name : { "txtPeNewCount", "cboPeNewUnits", "dtpPeReference" })
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(formatBox()->isEnabled());
    m_tab->runningChanged(true);
    EXPECT_FALSE(formatBox()->isEnabled());
    m_tab->runningChanged(false);
}

// A template accepted and refused, on focus loss and on leaving the tab: first with no periods
// (where only the panel's check can refuse one), then with the periods the engine has filed (which
// take the new template in their folder names, or refuse one the panel's check lets through).
TEST_F(PeriodsTabBusTest, TemplatesAcceptedAndRefused)
{
    ASSERT_TRUE(folderNames().isEmpty());
    const auto check = [&](const char* phase) {
        SCOPED_TRACE(phase);
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        typeAndLeave(QStringLiteral("No date pieces"));
        EXPECT_EQ(messages(), 1);
        EXPECT_EQ(formatBox()->text(), yearly);
        EXPECT_EQ(history().PeriodFormat(), yearly);

        typeAndLeave(QStringLiteral("Store '@yyyy'"));
        EXPECT_EQ(messages(), 0);
        EXPECT_EQ(history().PeriodFormat(), QStringLiteral("Store '@yyyy'"));
        EXPECT_TRUE(m_tab->leave());
        EXPECT_EQ(messages(), 0);

        // Leaving with a text the check refuses keeps the tab and the text.
        formatBox()->setText(QStringLiteral("Nothing"));
        MessageBox::queueAnswer(MessageBox::Button::Ok);
        EXPECT_FALSE(m_tab->leave());
        EXPECT_EQ(messages(), 1);
        EXPECT_EQ(formatBox()->text(), QStringLiteral("Nothing"));

        // Leaving with a good one applies it.
        formatBox()->setText(yearly);
        EXPECT_TRUE(m_tab->leave());
        EXPECT_EQ(history().PeriodFormat(), yearly);
    };
    check("without periods");

    s_engine->start();
    ASSERT_TRUE(s_engine->waitForRun(waitMsecs));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            s_engine->root().SetRun(false);
            return !s_engine->root().Run();
        },
        waitMsecs));
    const QStringList yearlyNames = folderNames();
    ASSERT_GE(yearlyNames.size(), 2);
    check("with periods");
    EXPECT_EQ(folderNames(), yearlyNames);

    typeAndLeave(QStringLiteral("Store '@yyyy'"));
    QStringList renamed = yearlyNames;
    renamed.replaceInStrings(QStringLiteral("File-"), QStringLiteral("Store "));
    EXPECT_EQ(folderNames(), renamed);

    // A folder separator passes the panel's check; the periods refuse it and keep their names.
    MessageBox::queueAnswer(MessageBox::Button::Ok);
    typeAndLeave(QStringLiteral("a/b '@yyyy'"));
    EXPECT_EQ(messages(), 1);
    EXPECT_EQ(formatBox()->text(), QStringLiteral("Store '@yyyy'"));
    EXPECT_EQ(folderNames(), renamed);
    m_tab->load();
    EXPECT_EQ(formatBox()->text(), QStringLiteral("Store '@yyyy'"));
}

} // namespace
