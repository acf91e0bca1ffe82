#include "controlpanel/shell/PendingEngineChange.h"

#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPendingChange, "qv.controlpanel.pendingchange")

namespace qv {

PendingEngineChange::PendingEngineChange(QString what, QObject* parent)
    : QObject(parent)
    , m_what(std::move(what))
{
    connect(&AutomationBus::instance(), &AutomationBus::answersAgain, this, &PendingEngineChange::onAnswersAgain);
}

bool PendingEngineChange::isUnanswered(const AutomationError& failure, const StowletRef& engine)
{
    // The layer's own numbers for a callee that did not answer are negative, and the layer counts
    // the callee silent until it answers again. The engine may pass on such a failure of its own
    // configuration server: that one it answered, and it is no longer waited for.
    const auto remote = engine.handle().remote();
    return failure.number() < 0 && remote && AutomationBus::instance().isSilent(remote->owner());
}

void PendingEngineChange::let(const StowletRef& engine, const QString& property, const QVariant& value)
{
    m_value = {};
    const auto remote = engine.handle().remote();
    if (remote && AutomationBus::instance().isSilent(remote->owner())) {
        // A call now would fail unsent: the change goes in order all the same, without an answer.
        qCInfo(lcPendingChange).noquote() << "the engine does not answer:" << m_what << "(" << property << "="
                                          << value.toString() << ") is sent without waiting for its answer";
        engine.handle().post(QStringLiteral("put_") + property, { value });
        hold(remote->owner(), value);
        return;
    }
    try {
        engine.handle().let(property, value);
    } catch (const AutomationError& failure) {
        // Sent, and carried out when the engine runs again: not sent a second time.
        if (isUnanswered(failure, engine))
            hold(remote->owner(), value);
        throw;
    }
}

void PendingEngineChange::awaitAnswer(const StowletRef& engine, const QVariant& value)
{
    if (const auto remote = engine.handle().remote())
        hold(remote->owner(), value);
}

void PendingEngineChange::forget()
{
    m_value = {};
    m_process.clear();
    ++m_held;
}

void PendingEngineChange::hold(const QString& process, const QVariant& value)
{
    m_process = process;
    m_value = value;
    ++m_held;
}

void PendingEngineChange::onAnswersAgain(const QString& process)
{
    if (!isPending() || process != m_process)
        return;
    // Told from the event loop: the notice may come inside a wait of another call.
    AutomationBus::instance().afterCalls(this, [this, held = m_held] {
        if (!isPending() || held != m_held)
            return;
        m_value = {};
        if (m_settled)
            m_settled();
    });
}

} // namespace qv
