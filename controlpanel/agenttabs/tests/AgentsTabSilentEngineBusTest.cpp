// The agents tab while the engine does not answer (the engine stopped, SIGSTOP), against the real
// engine (see AgentTabsBusFixture), with the call bound shortened.
#include "controlpanel/agenttabs/AgentsTab.h"
#include "controlpanel/agenttabs/tests/AgentTabsBusFixture.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/RemoteObject.h"

#include <QScopeGuard>
#include <algorithm>
#include <csignal>
#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

class AgentsTabSilentEngineBusTest : public AgentTabsBusFixture
{
protected:
    std::unique_ptr<PanelTab> makeTab() override { return std::make_unique<AgentsTab>(m_context, m_window.get()); }
    AgentsTab* tab() const { return static_cast<AgentsTab*>(m_page.get()); }
};

// A field of the agent's details, the value the engine holds for it, and how to set that value.
struct DetailField
{
    const char* name;
    std::function<qint16(const AgentRef&)> value;
    std::function<void(const AgentRef&, qint16)> set;
};

} // namespace

// The first agent shown, the engine stopped, a person picks the second: the box shows it, but its
// values cannot be read. The fields then show none of the first agent's values; once the engine
// answers they show the second's, and a person who goes through them saves nothing of the first
// agent's into it.
TEST_F(AgentsTabSilentEngineBusTest, AFieldReadWhileTheEngineIsSilentIsNeverSavedIntoAnotherAgent)
{
    const DetailField fields[] = {
        { "txtAgRemove", [](const AgentRef& a) { return a.RemovePeriod(); },
            [](const AgentRef& a, qint16 v) { a.SetRemovePeriod(v); } },
        { "txtAgFileAfterCount", [](const AgentRef& a) { return a.FileAfterCount(); },
            [](const AgentRef& a, qint16 v) { a.SetFileAfterCount(v); } },
    };
    tab()->load();
    pick(0);
    const AgentRef first = agent(nameBox()->itemData(0).toInt());
    const AgentRef second = agent(nameBox()->itemData(1).toInt());
    const bool firstPurgeDisabled = first.PurgeDisabled();
    const bool secondPurgeDisabled = second.PurgeDisabled();
    const auto restore = qScopeGuard([&] {
        first.SetPurgeDisabled(firstPurgeDisabled);
        second.SetPurgeDisabled(secondPurgeDisabled);
    });
    // Every field open to edits, and each agent with values of its own.
    for (const AgentRef& each : { first, second }) {
        each.SetPurgeDisabled(false);
        each.SetFileDisabled(false);
    }
    for (const DetailField& field : fields) {
        field.set(first, 11);
        field.set(second, 22);
    }
    tab()->load();
    tab()->runningChanged(false);
    for (const DetailField& field : fields)
        ASSERT_EQ(child<QLineEdit>(field.name)->text(), QStringLiteral("11")) << field.name;

    const QString secondName = second.Name();
    const QString engineProcess = s_engine->root().handle().remote()->owner();
    const uint engine = ScenarioEngine::pid();
    ASSERT_NE(engine, 0u);
    ::kill(pid_t(engine), SIGSTOP);
    const auto resume = qScopeGuard([engine] { ::kill(pid_t(engine), SIGCONT); });
    pick(1);
    ASSERT_TRUE(AutomationBus::instance().isSilent(engineProcess)) << "the pick met no engine that does not answer";
    EXPECT_EQ(nameBox()->currentText(), secondName) << "the box does not show the agent picked";
    for (const DetailField& field : fields)
        EXPECT_NE(child<QLineEdit>(field.name)->text(), QStringLiteral("11")) << field.name << " shows the first agent's value";

    ::kill(pid_t(engine), SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AutomationBus::instance().isSilent(engineProcess); }, waitMsecs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(std::begin(fields), std::end(fields),
                [&](const DetailField& field) { return child<QLineEdit>(field.name)->text() == QStringLiteral("22"); });
        },
        waitMsecs))
        << "the fields do not show the picked agent's values once the engine answers";
    // A person goes through each field and on.
    for (const DetailField& field : fields) {
        child<QLineEdit>(field.name)->setFocus();
        child<QWidget>("lstAgFolders")->setFocus();
        EXPECT_EQ(field.value(second), 22) << field.name << " saved another agent's value";
        EXPECT_EQ(field.value(first), 11) << field.name;
    }
}
