// The control panel program facing an engine stopped (SIGSTOP) for minutes: its backup timer asks
// the engine each minute whether a backup is due. Once a call has run out its bound, the panel asks
// whether the engine answers before it calls it again, so that no later tick holds the panel for a
// bound: its tray menu opens promptly throughout. The real panel runs as its own process against the
// real engine and configuration store on the private bus, under Xvfb with a notification-area host
// that opens its tray menu.
#include "controlpanel/tests/PanelProgramFixture.h"
#include "platform/automation/CallBound.h"
#include "tests/support/ScenarioEngine.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int waitMsecs = PanelProgramFixture::waitMsecs;
// The backup timer's ticks the menu is opened across.
constexpr int ticksWatched = 3;
// Time enough for them: the timer ticks each minute.
constexpr int ticksMsecs = (ticksWatched + 2) * 60000;

class PanelSilentEngineTicksBusTest : public PanelProgramFixture
{
};

TEST_F(PanelSilentEngineTicksBusTest, LaterTicksOfThePanelsTimerDoNotHoldItsMenuForABoundEach)
{
    const int bound = CallBound::callMs();
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });

    // The tray's Stop goes to the stopped engine: that call runs out its bound.
    ASSERT_TRUE(s_host->clickMenuItem(QStringLiteral("Stop")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failuresLogged("cmdStopStart_Click") > 0; }, bound + waitMsecs))
        << "the call to the stopped engine did not fail";

    // Each later tick of the backup timer asks the engine whether a backup is due and fails. Meanwhile
    // the tray menu is opened over and over: each time its items are on offer well before a bound.
    const int ticksBefore = failuresLogged("tmrBackupTimer_Timer");
    const QDeadlineTimer deadline(ticksMsecs);
    qint64 longestOpening = 0;
    while (failuresLogged("tmrBackupTimer_Timer") < ticksBefore + ticksWatched && !deadline.hasExpired()) {
        QElapsedTimer opening;
        opening.start();
        ASSERT_TRUE(QTest::qWaitFor([] { return menuOnOffer(); }, bound + waitMsecs))
            << "the tray menu no longer opens";
        longestOpening = std::max(longestOpening, opening.elapsed());
        QTest::qWait(100);
    }
    EXPECT_GE(failuresLogged("tmrBackupTimer_Timer"), ticksBefore + ticksWatched) << "the backup timer did not tick";
    EXPECT_LT(longestOpening, bound / 2) << "a tick held the panel for " << longestOpening << " ms";
}

} // namespace
