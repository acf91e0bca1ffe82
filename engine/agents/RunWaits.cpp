#include "engine/agents/RunWaits.h"

#include "engine/agents/RunBatch.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/outlook/Store.h"

#include <QCoreApplication>

namespace qv {

RunWaits::RunWaits(std::function<bool()> stopAsked, Monitor::GivenUpFiles givenUp)
    : m_stopAsked(std::move(stopAsked))
    , m_givenUp(givenUp ? std::move(givenUp) : std::make_shared<QSet<QString>>())
    , m_owner({ [](qint64) { serveCalls(); }, 1, {},
          [this](const outlook::Store* store) {
              return m_stopAsked() || (store && m_givenUp->contains(store->path()));
          },
          [this](outlook::Store& store) { m_givenUp->insert(store.path()); } })
{
}

void RunWaits::shareWith(RunBatch& batch) const
{
    batch.setStopAsked(m_stopAsked);
    batch.shareGivenUp(m_givenUp);
}

void RunWaits::serveCalls()
{
    if (!QCoreApplication::instance())
        return;
    const ErrorLogClient::Undeferred reportsOfCalls;
    QCoreApplication::processEvents();
}

} // namespace qv
