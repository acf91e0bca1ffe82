#include "engine/agents/Agent.h"

#include "platform/automation/AutomationCollection.h"
#include "platform/automation/AutomationError.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Agent"));
} // namespace

Agent::Agent()
    : m_settings([this] { return m_model.engineRoot(); })
    , m_model(m_settings, *this)
{
    setClassName(QStringLiteral("Agent"));
}

Agent::~Agent() = default;

// ---- Links ----

ObjectHandle Agent::parentHandle()
{
    const std::shared_ptr<AgentOwner> history = owner();
    return history ? history->automationHandle() : ObjectHandle();
}

void Agent::setParentHandle(const ObjectHandle& history)
{
    s_trap.run("Parent", [&] {
        const std::shared_ptr<AgentOwner> held = history.localAs<AgentOwner>();
        if (!history.isNull() && !held)
            throw AutomationError::typeMismatch();
        m_model.setOwner(held);
    });
}

// ---- Watched folders, imports and periods as collections ----

ObjectHandle Agent::pathCollection(const QStringList& paths)
{
    const auto collection = AutomationCollection::make();
    for (const QString& path : paths)
        collection->add(path);
    return collection->handle();
}

ObjectHandle Agent::periodsHandle()
{
    return s_trap.value("Periods", ObjectHandle(), [&] { return periodCollection(m_model.periodsWithAgentStore()); });
}

ObjectHandle Agent::periodCollection(const QList<AgentOwner::HeldPeriod>& periods)
{
    const auto collection = AutomationCollection::make();
    for (const AgentOwner::HeldPeriod& period : periods) {
        // Two periods may carry one folder name (a folder format changed by hand, say). The
        // second is still listed, without a key, so that neither the list nor the counts lose
        // it; a lookup by that name gives the first.
        const QString& key = period.folderName;
        collection->add(period.handle, collection->contains(key) ? QString() : key);
    }
    return collection->handle();
}

} // namespace qv
