/*
 * Walks a three-page wizard and checks the current page, the enabled buttons and the page routines
 * that ran. The fixture's routines append their names to m_calls, so a test compares the order of
 * calls as a list of strings. SetUp() only registers the pages; m_folders has to be set before
 * start(), which loads Source and reads it.
 */
#include "platform/desktop/WizardFrame.h"

#include <QPushButton>
#include <gtest/gtest.h>

using qv::WizardFrame;

namespace {

// Three pages as the import wizard has them: Source gates Next on its folder list, Agents is left
// through one routine either way, Run is left back through its own.
class WizardFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes a routine that logs its name, captured by value because the routine outlives this
        // call.
        auto record = [this](const QString& what) { return [this, what] { m_calls << what; }; };
        m_frame.addPage({ QStringLiteral("Source"), &m_source,
            [this] {
                // Runs on each load of Source, so Next follows m_folders as it stands at that
                // moment.
                m_calls << QStringLiteral("LoadSource");
                m_frame.setNextEnabled(m_folders > 0);
            },
            record(QStringLiteral("SourceChosen")), {} });
        m_frame.addPage({ QStringLiteral("Agents"), &m_agents, record(QStringLiteral("LoadAgents")),
            record(QStringLiteral("ExitAgents")), record(QStringLiteral("ExitAgents")) });
        m_frame.addPage({ QStringLiteral("Run"), &m_run, record(QStringLiteral("LoadRun")), {},
            record(QStringLiteral("ExitRun")) });
        m_frame.setFinishRoutine([this] {
            m_calls << QStringLiteral("Finish");
            m_frame.close();
        });
    }

    // Next, Previous, Finish enabled, as a three-letter text ("N-F").
    QString buttons() const
    {
        // Position tells the button and a dash means disabled: the last page, with Next off and
        // the others on, gives \"-PF\".
        return QString(m_frame.nextButton()->isEnabled() ? u'N' : u'-')
            + (m_frame.previousButton()->isEnabled() ? u'P' : u'-')
            + (m_frame.finishButton()->isEnabled() ? u'F' : u'-');
    }

    // Declared before the pages and so destroyed after them: each page leaves its parent first,
    // and the frame does not try to delete a member.
    WizardFrame m_frame;
    QWidget m_source { &m_frame };
    QWidget m_agents { &m_frame };
    QWidget m_run { &m_frame };
    int m_folders = 0;
    QStringList m_calls;
};

} // namespace

TEST_F(WizardFrameTest, StartShowsTheFirstPageWithNextGatedByIt)
{
    m_frame.start();
    EXPECT_EQ(m_frame.currentKey(), QStringLiteral("Source"));
    EXPECT_EQ(buttons(), QStringLiteral("---"));
    EXPECT_EQ(m_calls, QStringList({ "LoadSource" }));
    // isHidden() looks at the page's own state; isVisible() would also need the frame on screen.
    EXPECT_FALSE(m_source.isHidden());
}

TEST_F(WizardFrameTest, WalkThroughRunsTheRoutinesAndSetsTheButtons)
{
    m_folders = 1;
    m_frame.start();
    EXPECT_EQ(buttons(), QStringLiteral("N--"));

    struct Step
    {
        void (WizardFrame::*button)();
        const char* page;
        const char* buttons;
        QStringList calls;
    };
    // Each row starts on the page the row before it reached, so their order matters. The routine
    // for leaving runs before the next page loads: ExitAgents, then LoadRun.
    const QList<Step> steps {
        { &WizardFrame::next, "Agents", "NP-", { "SourceChosen", "LoadAgents" } },
        { &WizardFrame::next, "Run", "-PF", { "ExitAgents", "LoadRun" } },
        { &WizardFrame::previous, "Agents", "NP-", { "ExitRun", "LoadAgents" } },
        { &WizardFrame::previous, "Source", "N--", { "ExitAgents", "LoadSource" } },
    };
    for (const Step& step : steps) {
        m_calls.clear();
        (m_frame.*step.button)();
        EXPECT_EQ(m_frame.currentKey(), QLatin1String(step.page));
        EXPECT_EQ(buttons(), QLatin1String(step.buttons)) << step.page;
        EXPECT_EQ(m_calls, step.calls) << step.page;
    }
}

TEST_F(WizardFrameTest, BackToTheFirstPageKeepsItsGate)
{
    m_folders = 1;
    m_frame.start();
    m_frame.next();
    m_folders = 0; // the page's list emptied meanwhile
    // Source loads again and finds 0 folders, so Next goes off although it was on when the page
    // was left.
    m_frame.previous();
    EXPECT_EQ(buttons(), QStringLiteral("---"));
    // Neither button acts on the first page, and neither opens the gate.
    m_calls.clear();
    m_frame.previous();
    EXPECT_EQ(buttons(), QStringLiteral("---"));
    EXPECT_TRUE(m_calls.isEmpty());
}

TEST_F(WizardFrameTest, ShowingAPageRaisesItAndHidesNothing)
{
    m_folders = 1;
    m_frame.start();
    m_frame.next();
    EXPECT_FALSE(m_source.isHidden());
    EXPECT_FALSE(m_agents.isHidden());
    const QObjectList& children = m_frame.children();
    // Qt keeps sibling widgets in stacking order among the children, the topmost last.
    EXPECT_GT(children.indexOf(&m_agents), children.indexOf(&m_source)) << "Agents is raised over Source";
}

TEST_F(WizardFrameTest, FinishActsOnlyOnTheLastPage)
{
    m_folders = 1;
    m_frame.start();
    // Shown first, so that the last check proves the frame was closed.
    m_frame.show();
    // Ignored on Source and, after next(), on Agents; the third call is made on Run and reaches
    // the finish routine.
    m_frame.finish();
    m_frame.next();
    m_frame.finish();
    EXPECT_FALSE(m_calls.contains(QStringLiteral("Finish")));
    m_frame.next();
    m_frame.finish();
    EXPECT_TRUE(m_calls.contains(QStringLiteral("Finish")));
    EXPECT_FALSE(m_frame.isVisible());
}

TEST_F(WizardFrameTest, CancelClosesOnAnyPageWithoutFinishing)
{
    m_folders = 1;
    m_frame.start();
    m_frame.show();
    m_frame.next();
    m_frame.cancelButton()->click();
    EXPECT_FALSE(m_frame.isVisible());
    EXPECT_FALSE(m_calls.contains(QStringLiteral("Finish")));
}

TEST_F(WizardFrameTest, ButtonsCarryTheirNamesForTheCallerToPlace)
{
    for (const char* name : { "cmdCancel", "cmdPrev", "cmdNext", "cmdFinish" })
        EXPECT_NE(m_frame.findChild<QPushButton*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(m_frame.layout(), nullptr);
}
