#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qv {

class AutomationError;
class StowletRef;

// A change a person asked of the engine while the engine did not answer (a call past its bound, or
// one failed unsent because the engine was already silent). The newest such change is kept and made
// again as soon as the engine answers again (AutomationBus::answersAgain), once no call of this
// process waits; a change asked meanwhile takes its place. So a person's Stop or level is never
// lost to a stall of the engine: the engine gets the last one asked.
class KeptEngineChange : public QObject
{
    Q_OBJECT
public:
    // What the change is called in the developer log should the panel end with it still kept.
    explicit KeptEngineChange(QString what, QObject* parent = nullptr);
    ~KeptEngineChange() override;

    // Whether the failure says the engine did not answer (it may answer later), rather than that it
    // refused the change.
    static bool isUnanswered(const AutomationError& failure);

    // Keeps the change in place of any kept before, to be made again once the engine's process
    // answers again.
    void keep(const StowletRef& engine, std::function<void()> change);
    // A newer change is being made: the one kept is not made again.
    void forget() { m_change = nullptr; }
    bool holdsChange() const { return bool(m_change); }

private:
    void onAnswersAgain(const QString& process);

    QString m_what;
    QString m_process;
    std::function<void()> m_change;
};

} // namespace qv
