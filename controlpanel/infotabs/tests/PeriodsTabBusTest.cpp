// The Periods tab against the real engine and configuration store on the private bus: the values
// shown, and the folder-name template typed and left as a person does, first while the archive
// has no periods and then once the engine has filed a demo profile into several.
#include "controlpanel/infotabs/PeriodsTab.h"
#include "controlpanel/infotabs/tests/InfoTabsBusFixture.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/tests/TextFits.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "platform/desktop/MessageBox.h"
#include "tests/support/PrintQString.h"
#include "tests/support/ScenarioEngine.h"
#include "tests/support/ReadyToType.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

const QString yearly = QStringLiteral("File-'@yyyy'");

class PeriodsTabBusTest : public InfoTabsBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        setUpEngine(2);
        createAgentsForEveryFolder();
    }
    static void TearDownTestSuite() { tearDownEngine(); }

    void SetUp() override
    {
        m_tab = std::make_unique<PeriodsTab>(m_context, &m_window);
        m_other = new QLineEdit(&m_window);
        showPage(*m_tab);
        m_tab->load();
        MessageBox::takePrompts();
    }

    static HistoryRef history() { return s_engine->root().History(); }
    QLineEdit* formatBox() const { return control<QLineEdit>("txtPeFormat"); }

    void typeAndLeave(const QString& text)
    {
        typeOver(*formatBox(), text);
        clickOn(*m_other);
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
    EXPECT_TRUE(showsItemsWhole(*control<QComboBox>("cboPeNewUnits")));
    screenshot(QStringLiteral("periods-tab"));
    m_tab->runningChanged(false);
    for (const char* name : { "txtPeNewCount", "cboPeNewUnits", "dtpPeReference" })
        EXPECT_FALSE(control<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(formatBox()->isEnabled());
    m_tab->runningChanged(true);
    EXPECT_FALSE(formatBox()->isEnabled());
    m_tab->runningChanged(false);
}

// The reference date shows in the user's regional short date, whichever region that is.
TEST_F(PeriodsTabBusTest, TheReferenceDateShowsInTheRegionalShortDate)
{
    EXPECT_EQ(control<QDateEdit>("dtpPeReference")->text(), QStringLiteral("01/01/2000"));
    const test::PinnedLocale american("en_US");
    PeriodsTab tab(m_context, &m_window);
    showPage(tab);
    tab.load();
    const auto* picker = tab.page()->findChild<QDateEdit*>(QStringLiteral("dtpPeReference"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(), QStringLiteral("1/1/2000"));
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
    ASSERT_TRUE(stopEngine());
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
