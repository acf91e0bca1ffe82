#include "interfaces/ErrorTrap.h"

#include "platform/automation/AutomationError.h"
#include "platform/desktop/LayoutError.h"
#include "tests/support/RecordingErrorLog.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv;

namespace {

const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Monitor"));

struct FailureCase
{
    const char* name;
    std::function<void()> fail;
    QStringList expectedLines;
};

} // namespace

// What reaches the log for each kind of failure: the number the failure carries, 440 for a
// failure without one; of the negative numbers, those of the bus (a server that did not answer or
// has gone), and nothing for another (a refusal the mail client reports so).
TEST(ErrorTrapTest, AFailureIsLoggedWithItsOwnNumberAndEndsTheRoutine)
{
    const std::vector<FailureCase> cases {
        { "automation", [] { throw AutomationError::typeMismatch(); }, { QStringLiteral("Stowlet Monitor.Count: Type mismatch (13)") } },
        { "layout", [] { throw LayoutError::overflow(); }, { QStringLiteral("Stowlet Monitor.Count: Overflow (6)") } },
        { "standard", [] { throw std::runtime_error("broken"); }, { QStringLiteral("Stowlet Monitor.Count: broken (440)") } },
        { "a server that did not answer", [] { throw AutomationError(AutomationError::CallFailed, QStringLiteral("gone")); },
            { QStringLiteral("Stowlet Monitor.Count: gone (-2147023170) (0)") } },
        { "a server that has gone",
            [] { throw AutomationError(AutomationError::ServerUnavailable, QStringLiteral("not there")); },
            { QStringLiteral("Stowlet Monitor.Count: not there (-2147023174) (0)") } },
        { "another negative number", [] { throw AutomationError(-2147467260, QStringLiteral("refused")); }, {} },
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        test::ScopedErrorLog log;
        bool after = false;
        const qint32 result = s_trap.value("Count", qint32(-1), [&] {
            failure.fail();
            after = true;
            return qint32(1);
        });
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(after);
        EXPECT_EQ(log->lines(), failure.expectedLines);
    }
}

TEST(ErrorTrapTest, RunTellsWhetherTheRoutineCompleted)
{
    test::ScopedErrorLog log;
    EXPECT_TRUE(s_trap.run("Reset", [] {}));
    EXPECT_FALSE(s_trap.run("Reset", [] { throw AutomationError::objectNotSet(); }));
    EXPECT_EQ(log->lines(), QStringList { QStringLiteral("Stowlet Monitor.Reset: Object variable or With block variable not set (91)") });
}

// Each failed step is skipped and the routine goes on; only the last failure is logged, once,
// when the routine ends.
TEST(ErrorTrapTest, StepsGoOnAfterAFailureAndLogTheLastOneAtTheEnd)
{
    test::ScopedErrorLog log;
    QStringList ran;
    {
        ContinuingTrap trap = s_trap.steps("Tick");
        EXPECT_FALSE(trap.step([&] { throw AutomationError::typeMismatch(); }));
        EXPECT_TRUE(trap.step([&] { ran.append(QStringLiteral("second")); }));
        EXPECT_FALSE(trap.step([&] { throw AutomationError::invalidCall(); }));
        EXPECT_TRUE(trap.hasFailed());
        EXPECT_TRUE(log->lines().isEmpty());
    }
    EXPECT_EQ(ran, QStringList { QStringLiteral("second") });
    EXPECT_EQ(log->lines(), QStringList { QStringLiteral("Stowlet Monitor.Tick: Invalid procedure call or argument (5)") });
}

TEST(ErrorTrapTest, StepsWithoutAFailureLogNothing)
{
    test::ScopedErrorLog log;
    {
        ContinuingTrap trap = s_trap.steps("Tick");
        trap.step([] {});
        EXPECT_FALSE(trap.hasFailed());
    }
    EXPECT_TRUE(log->lines().isEmpty());
}
