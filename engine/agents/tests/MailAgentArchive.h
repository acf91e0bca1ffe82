#pragma once

// The archive of the agent filing tests and of the filing benchmark: the engine's stamp names, real
// agents and agent stores, and one mail agent with yearly stores.

#include "config/ConfigEntry.h"
#include "engine/agents/Agent.h"
#include "engine/core/StowletServer.h"
#include "engine/core/tests/StowletStampNames.h"
#include "engine/periods/tests/SessionRoot.h"
#include "engine/stores/AgentStore.h"

namespace qv::test {

// The engine root of a run: the session and the engine's monitor.
class RunRoot : public SessionRoot
{
public:
    std::shared_ptr<Monitor> monitor() const override { return StowletServer::ensureMonitor(); }
};

// Writes the mail agent's settings at agentKey;
// the history loaded afterwards holds that agent.
inline void prepareMailAgentArchive(ConfigEntry& tree, const QString& agentKey)
{
    useStowletStampNames();
    const auto agentSetting = [&](const char* name, const QVariant& value) {
        tree.SetContent(value, agentKey + QLatin1Char('.') + QString::fromLatin1(name));
    };
    agentSetting("Name", QStringLiteral("Mail"));
    agentSetting("MonitorType", QStringLiteral("Mail and Post"));
    agentSetting("StoreUnits", QStringLiteral("Year"));
    agentSetting("StoreCount", QVariant::fromValue(qint16(1)));
    agentSetting("StoreFormat", QStringLiteral("'@yyyy'"));
}

} // namespace qv::test
