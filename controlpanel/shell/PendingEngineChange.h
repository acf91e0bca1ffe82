#pragma once

#include "interfaces/StowletRef.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

class AutomationError;

// A change a person asks of the engine (a Start or Stop, a logging level), sent so that the engine
// carries it out once and in the order asked among every client's calls, also while the engine does
// not answer: a call that runs out its bound has been sent, and the engine carries it out when it runs
// again; while the engine is counted silent, the change is sent without waiting for an answer (the
// bus keeps it in order behind the calls sent before, this process's and other clients'). Such a change
// is pending until the engine's process answers again: the window shows it meanwhile, and is told
// (settled) once the engine answers, from the event loop once no call of this process waits, to read
// back what the engine has then: another client's change, asked later, may have followed it.
class PendingEngineChange : public QObject
{
    Q_OBJECT
public:
    // What the change is called in the developer log.
    explicit PendingEngineChange(QString what, QObject* parent = nullptr);

    // Whether the failure of a call to the engine says the engine did not answer (it may answer
    // later, and is silent meanwhile), rather than that it refused the change or has gone.
    static bool isUnanswered(const AutomationError& failure, const StowletRef& engine);

    // Sets the engine root's property to value, in place of any change pending before. Throws what
    // the call throws; a change the engine did not answer is pending.
    void let(const StowletRef& engine, const QString& property, const QVariant& value);
    bool isPending() const { return m_value.isValid(); }
    // The value pending; invalid when none is.
    QVariant pendingValue() const { return m_value; }
    // Called once the engine's process answers again after a pending change.
    void setSettled(std::function<void()> settled) { m_settled = std::move(settled); }
    // A call that goes with the change made (binding a monitor, say) did not answer: the change is
    // pending again, so that settled follows what the engine has once it answers.
    void awaitAnswer(const StowletRef& engine, const QVariant& value);
    // The engine is let go (the window unloads): the change pending is no longer followed, and its
    // engine answering again settles nothing.
    void forget();

private:
    void hold(const QString& process, const QVariant& value);
    void onAnswersAgain(const QString& process);

    QString m_what;
    QString m_process;
    QVariant m_value;
    // Changes held so far: a notice settles only the change it came for.
    quint64 m_held = 0;
    std::function<void()> m_settled;
};

} // namespace qv
