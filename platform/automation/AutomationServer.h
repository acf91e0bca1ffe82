#pragma once

#include "platform/automation/AutomationBus.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <optional>

namespace qv {

// The frame of a server program: it takes the program's bus name, makes the classes that clients
// create by name, and ends the process when no client holds any of its objects any more or when
// its bus goes away. A server that nobody asks for within the start grace ends as well. Work that
// must end first (a run under way) keeps it, name and all, until the work is over.
//
// A server on its way out gives its name up first, so that a call for the name from then on starts a
// new server, and serves the calls that reach it, by any address, until none has come for a short
// while (a client that looked up the name's owner just before it went still reaches it by that
// owner's unique name). A call that would hand a client a new object of it, or give it one, is
// served only when the server can take its name again at that moment, and the server then serves
// on; otherwise the call is answered as ending and runs nothing, and the layer's create goes to the
// name, where the live server answers (AutomationBus::setNameHold). So no client is left attached
// to a server that ends. What reaches it after its end, up to the process's end, is answered as
// ending (AutomationBus::answerCallsLeft), never left without an answer.
class AutomationServer : public QObject
{
    Q_OBJECT
public:
    // How long a server that gave its name up goes on serving after the last call that reached it,
    // and at most after it gave the name up: a client that keeps calling does not hold up the end,
    // nor a new server of the name that waits for something the old one holds (QVConfig's file).
    static constexpr int quietBeforeEndMs = 500;
    static constexpr int longestEndMs = 5000;

    explicit AutomationServer(QString program, QObject* parent = nullptr);
    // A server that has ended answers, as ending, the calls that reached it before the process goes.
    ~AutomationServer() override;

    const QString& program() const { return m_program; }

    template<typename T> void registerClass(const QString& className)
    {
        registerClass(className, [] { return std::make_shared<T>(); });
    }
    void registerClass(const QString& className, AutomationBus::Factory factory);

    // Takes the bus name. False, with the reason, when the bus or the name cannot be had.
    bool start(QString* error = nullptr);
    // A server program's start: takes the bus name, or gives the status the program ends with,
    // logged: 0 when another process of the program has the name (one the bus started as this
    // one was ending, before it took its name again), 1 when the bus or the name cannot be had. A
    // name that nobody has by then (an ending server held it a moment) is tried again.
    std::optional<int> startOrExitStatus();

    void setStartGrace(int milliseconds) { m_startGrace.setInterval(milliseconds); }
    // While it reports true, the server does not end even with no object held; recheckIdle() is
    // to be called once that work has ended.
    void setWorkUnderWay(std::function<bool()> underWay) { m_workUnderWay = std::move(underWay); }
    // Checks again, from the event loop, whether the server should end.
    void recheckIdle();
    // Ends the server when the process gets SIGTERM, SIGINT or SIGHUP, as at the end of a session,
    // instead of dying on the spot: the name goes, the calls that reached the server before are
    // served, then the work given here is done (the configuration's save) while the server still
    // serves the objects its clients hold, and finished() follows once it calls done; the program's
    // main then ends in order after the application's loop. Another signal after the first ends the
    // server at once, whatever still keeps it (a save that cannot land): givenUp tells the work, which
    // stops trying and says what that leaves undone, and finished() follows.
    using WorkBeforeEnd = std::function<void(std::function<void()> done)>;
    void endOnTerminationSignals(WorkBeforeEnd beforeEnd = {}, std::function<void()> givenUp = {});

Q_SIGNALS:
    // The process should end now (the application quits on it unless told otherwise).
    void finished();

private:
    enum class Ending { No, Idle, Signal };

    void checkIdle();
    void checkBus();
    void endOnSignal();
    bool isIdle() const;
    // Gives the name up and serves what reaches the server until it has been quiet; then ends.
    void letNameGo();
    void endAfterQueuedCalls();
    // Looks, a few times a second, whether the server has been quiet long enough to end.
    void endOnceQuiet();
    // How long the server is still to serve before it may end: 0 or less once quiet long enough.
    qint64 quietLeftMs() const;
    void endNowOrServeOn();
    void endOrWaitForQuiet();
    void serveOn();
    // Whether the server holds its name for a call that attaches a client, taking it again if it
    // has given it up and no other server has it; a signalled server never does.
    bool holdsNameForNewHolder();
    void endAsSignalled();
    void finish();

    QString m_program;
    QTimer m_startGrace;
    QTimer m_busCheck;
    QTimer m_quietCheck;
    QElapsedTimer m_nameGone;
    std::function<bool()> m_workUnderWay;
    WorkBeforeEnd m_beforeEnd;
    std::function<void()> m_givenUp;
    bool m_beforeEndStarted = false;
    bool m_beforeEndDone = false;
    bool m_finished = false;
    bool m_served = false;
    bool m_nameHeld = false;
    Ending m_ending = Ending::No;
    QSocketNotifier* m_signalNotifier = nullptr;
};

} // namespace qv
