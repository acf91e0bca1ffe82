/*
 * Binds a run's stop request and its set of given-up files to its lock waits, through callbacks
 * that serve calls, end a wait early or record a file, and hands both to the run's batch.
 */
#include "engine/agents/RunWaits.h"

#include "engine/agents/RunBatch.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Store.h"

namespace qv {

// A null set is replaced by an empty one, so that the callbacks can use it unchecked.
RunWaits::RunWaits(std::function<bool()> stopAsked, Monitor::GivenUpFiles givenUp)
    : m_stopAsked(std::move(stopAsked))
    , m_givenUp(givenUp ? std::move(givenUp) : std::make_shared<QSet<QString>>())
    , m_owner({ [](qint64) { serveCalls(); }, 1, &RunWaits::servedCallLimitMs,
          [this](const outlook::Store* store) {
              return m_stopAsked() || (store && m_givenUp->contains(store->path()));
          },
          [this](outlook::Store& store) { m_givenUp->insert(store.path()); } })
    , m_quiet([this](const std::exception& failure) {
        // Both conditions must hold: a busy failure before the stop, or another kind after it, is
        // not silenced here.
        const auto* store = dynamic_cast<const outlook::Error*>(&failure);
        return store && store->isBusy() && m_stopAsked();
    })
{
}

void RunWaits::shareWith(RunBatch& batch) const
{
    batch.setStopAsked(m_stopAsked);
    // The pointer is shared, so a file given up on either side ends the other's waits on it too.
    batch.shareGivenUp(m_givenUp);
}

void RunWaits::serveCalls()
{
    const ErrorLogClient::Undeferred reportsOfCalls;
    AutomationBus::serveWhileWaiting();
}

std::optional<int> RunWaits::servedCallLimitMs()
{
    // A call served meanwhile is answered within a second, as outside a run.
    const AutomationBus* bus = AutomationBus::existingInstance();
    if (bus && !bus->callerName().isEmpty())
        return outlook::StoreLockWait::callWaitMs;
    // With no caller named, the limit for calls does not apply.
    return std::nullopt;
}

} // namespace qv
