#pragma once

#include "interfaces/StowletRef.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

class AutomationError;

// A change a person asked of the engine while the engine did not answer (a call past its bound, or
// one failed unsent because the engine was already silent). The newest such change is kept and made
// again as soon as the engine answers again (AutomationBus::answersAgain), once no call of this
// process waits; a change asked meanwhile takes its place. So a person's Stop or level is never
// lost to a stall of the engine: the engine gets the last one asked. A panel that ends with a change
// still kept sends it on its way without waiting for the answer (sendBeforeEnd), so that the engine
// makes it when it runs again.
class KeptEngineChange : public QObject
{
    Q_OBJECT
public:
    // What the change is called in the developer log.
    explicit KeptEngineChange(QString what, QObject* parent = nullptr);
    ~KeptEngineChange() override;

    // Whether the failure of a call to the engine says the engine did not answer (it may answer
    // later, and is silent meanwhile), rather than that it refused the change or has gone.
    static bool isUnanswered(const AutomationError& failure, const StowletRef& engine);

    // Keeps the change, the engine root's property let to value, in place of any kept before; once
    // the engine's process answers again, again() makes it (and whatever goes with it).
    void keep(const StowletRef& engine, const QString& property, const QVariant& value, std::function<void()> again);
    // A newer change is being made: the one kept is not made again.
    void forget();
    bool holdsChange() const { return bool(m_again); }
    // The value kept; invalid when none is.
    QVariant keptValue() const { return m_again ? m_value : QVariant(); }
    // The panel lets go of the engine: a change still kept is sent without waiting for its answer,
    // after every call this process made before, and the developer log says so.
    void sendBeforeEnd();

private:
    void onAnswersAgain(const QString& process);

    QString m_what;
    StowletRef m_engine;
    QString m_process;
    QString m_property;
    QVariant m_value;
    std::function<void()> m_again;
};

} // namespace qv
