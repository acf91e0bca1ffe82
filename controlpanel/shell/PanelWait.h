#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// The control panel's one rule for its waits, for the whole process. The panel waits on a server's
// answer (every call of this process, CallWaits), on a server's run to end (a Loop of its own) and
// in a modal dialog or picker of its own. Meanwhile the servers' calls and events are served, but no
// person, tray command or timer acts on what the wait is about:
// - widget input reaches only the dialog being waited in and what it opened (a popup, a picker),
//   and none while the innermost wait is a call or a Loop; the rest is refused (dropped);
// - a timer's action runs only when admits() its owner: nothing waits, or the owner's dialog is the
//   innermost wait; a timer not admitted skips its tick;
// - what can wait (the tray's commands, work deferred from a handler) goes through whenAdmitted():
//   it runs at once when nothing waits, else it is held and runs once the waits it met have ended,
//   where it checks itself that it still applies.
// A Loop, or a call that lasts (see busyLookDelay), shows the busy cursor; while it shows, or while a modal dialog is
// open, the tray's items are not on offer (refusingChanged). The look goes when the wait ends,
// whichever way. Input that a person made while the busy look showed is dropped also when it
// reaches the panel after the wait (a call's own loop keeps the window system's input until it
// returns): its time stamp tells, compared with the look's start and end taken in the display's own
// clock (DisplayClock), which need not be this machine's.
class PanelWait : public QObject
{
    Q_OBJECT
public:
    // How long a call waits before the busy look shows; inside a step whose waits on other
    // programs' holds are bounded (MailClientWait), a second: such a read is answered within about
    // half a second, busy or not, and the person's input made meanwhile is taken once it has been,
    // not dropped as input made under the busy look is.
    static constexpr int busyLookDelay = 300;
    static constexpr int boundedStepLookDelay = 1000;

    static PanelWait& instance();

    // Whether work of that owner may run now (null: work of no dialog, such as the tray's).
    static bool admits(const QObject* owner);
    static bool isWaiting() { return !admits(nullptr); }
    // Runs the action now when the context is admitted; otherwise holds it until the waits it met
    // have ended and it is. The action does not run once the context is gone.
    static void whenAdmitted(QObject* context, std::function<void()> action);
    // As whenAdmitted(), for a request that a person made (a close) at madeAt on the display's clock
    // (none when not known: then what reaches the panel after the request counts as later). Held, it
    // lapses once the person acts on the panel after making it: a click or a key that a window of
    // the panel takes, or a close of one of its windows. What the person did then answered what the
    // panel showed meanwhile (a dialog that opened after the wait, say), and the request made before
    // it no longer stands; a request that nothing overtakes is carried out however long it is held.
    static void whenAdmittedUnlessOvertaken(
        QObject* context, std::optional<quint32> madeAt, std::function<void()> action);

    // Whether the busy look shows, and whether the tray's items are off offer.
    bool isBusyShown() const { return m_busyShown; }
    bool isRefusing() const { return m_refusing; }
    // Whether a Loop of the panel's own waits now.
    bool isLooping() const { return !m_loops.isEmpty(); }
    // Ends every Loop that waits now, as not completed: the panel ends without waiting for them.
    void endLoops();

    // A wait of the panel's own in a local loop (on a server's run to end): the rule holds and the
    // busy look shows until finish(), or until the watched bus client leaves the bus.
    class Loop
    {
    public:
        // The wait also ends, as not completed, when that client (a unique bus name) leaves the bus.
        explicit Loop(const QString& watchedClient = {});
        Loop(const Loop&) = delete;
        Loop& operator=(const Loop&) = delete;

        void finish(bool completed = true);
        // Waits, unless finish() came first; true when the wait was completed.
        bool exec();

    private:
        QEventLoop m_loop;
        bool m_finished = false;
        bool m_completed = true;
    };

Q_SIGNALS:
    void refusingChanged(bool refusing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Kind { Call, Loop };
    struct Wait
    {
        Kind kind;
        // The modal dialog in front when the wait began: a dialog that opens later is waited in.
        QPointer<QWidget> modal;
    };
    // From when to when the busy look showed, in the display's clock.
    struct BusySpan
    {
        quint32 from;
        quint32 to;
    };
    struct Held
    {
        QPointer<QObject> context;
        std::function<void()> action;
        int loopLevel;
        // A person's request, which the person's later action overtakes; and when it was made.
        bool overtakable = false;
        std::optional<quint32> madeAt;
    };

    PanelWait();
    ~PanelWait() override;
    void begin(Kind kind);
    void end();
    bool innermostIsWait() const;
    // Whether the object belongs to the dialog or to what the dialog opened: a window of its tree,
    // one that stands over it (its transient parent leads to it), or the popup in front.
    static bool openedBy(const QObject* object, const QWidget* dialog);
    void refreshLook();
    void setRefusing(bool refusing);
    void scheduleRelease();
    void releaseHeld();
    void noteBusy(bool busy);
    void expireBusySpans();
    bool madeWhileBusy(const QEvent* event);
    void noteActionOfPerson(const QEvent* event);

    QList<Wait> m_waits; // innermost last
    QList<Loop*> m_loops; // those waiting now
    QList<Held> m_held;
    QList<BusySpan> m_busySpans; // the latest last
    // The busy look's start in the display's clock (none when the display did not tell), and how
    // long it has shown; how long ago the last busy look went.
    std::optional<quint32> m_busySince;
    QElapsedTimer m_busyFor;
    QElapsedTimer m_sinceBusy;
    QTimer m_lookTimer;
    QTimer m_releaseTimer;
    bool m_longCall = false;
    bool m_busyShown = false;
    bool m_refusing = false;
};

} // namespace qv
