#include "controlpanel/shell/KeptEngineChange.h"

#include "interfaces/StowletRef.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeptChange, "qv.controlpanel.keptchange")

namespace qv {

KeptEngineChange::KeptEngineChange(QString what, QObject* parent)
    : QObject(parent)
    , m_what(std::move(what))
{
    connect(&AutomationBus::instance(), &AutomationBus::answersAgain, this, &KeptEngineChange::onAnswersAgain);
}

KeptEngineChange::~KeptEngineChange()
{
    if (m_change)
        qCWarning(lcKeptChange) << "the panel ends before the engine answered again:" << m_what << "was not made";
}

bool KeptEngineChange::isUnanswered(const AutomationError& failure)
{
    // The layer's own numbers for a callee that did not answer or has gone are negative; the
    // engine's refusals are automation errors of its own, above 0.
    return failure.number() < 0;
}

void KeptEngineChange::keep(const StowletRef& engine, std::function<void()> change)
{
    const auto remote = engine.handle().remote();
    if (!remote)
        return;
    m_process = remote->owner();
    m_change = std::move(change);
}

void KeptEngineChange::onAnswersAgain(const QString& process)
{
    if (!m_change || process != m_process)
        return;
    // Made from the event loop: the notice may come inside a wait of another call.
    AutomationBus::instance().afterCalls(this, [this] {
        if (const std::function<void()> change = std::exchange(m_change, nullptr))
            change();
    });
}

} // namespace qv
