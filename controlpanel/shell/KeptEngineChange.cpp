#include "controlpanel/shell/KeptEngineChange.h"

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
    if (m_again)
        qCWarning(lcKeptChange).noquote() << "the panel ends before the engine answered again:" << m_what << "("
                                          << m_property << "=" << m_value.toString() << ") was not made";
}

bool KeptEngineChange::isUnanswered(const AutomationError& failure, const StowletRef& engine)
{
    // The layer's own numbers for a callee that did not answer are negative, and the layer counts
    // the callee silent until it answers again. The engine may pass on such a failure of its own
    // configuration server: that one it answered, and it is no longer waited for.
    const auto remote = engine.handle().remote();
    return failure.number() < 0 && remote && AutomationBus::instance().isSilent(remote->owner());
}

void KeptEngineChange::keep(
    const StowletRef& engine, const QString& property, const QVariant& value, std::function<void()> again)
{
    const auto remote = engine.handle().remote();
    if (!remote)
        return;
    m_engine = engine;
    m_process = remote->owner();
    m_property = property;
    m_value = value;
    m_again = std::move(again);
}

void KeptEngineChange::forget()
{
    m_again = nullptr;
    m_engine = {};
}

void KeptEngineChange::sendBeforeEnd()
{
    if (!m_again || !m_engine)
        return;
    qCInfo(lcKeptChange).noquote() << "the engine had not answered again:" << m_what << "(" << m_property << "="
                                   << m_value.toString() << ") is sent without waiting for its answer";
    m_engine.handle().post(QStringLiteral("put_") + m_property, { m_value });
    forget();
}

void KeptEngineChange::onAnswersAgain(const QString& process)
{
    if (!m_again || process != m_process)
        return;
    // Made from the event loop: the notice may come inside a wait of another call.
    AutomationBus::instance().afterCalls(this, [this] {
        if (const std::function<void()> again = std::exchange(m_again, nullptr)) {
            m_engine = {};
            again();
        }
    });
}

} // namespace qv
