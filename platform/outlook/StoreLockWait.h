#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {

class Store;

// How a statement of this process waits for another program's lock on a store file. SQLite waits
// a moment itself (sliceMs); past that the statement is tried again from here, its store unused in
// between, and between two tries the process's waiter runs: a program that serves calls serves
// them there, so that it keeps answering however long another program holds the file. A statement
// waits in all up to its store's busy time-out times the waiter's patience (without a waiter, the
// busy time-out), then fails as busy, naming that bound.
//
// A wait that begins inside an Unserved scope (a call served from a wait, or a step that must not
// serve calls) serves nothing and ends within unservedMs: no wait nests inside another, and a step
// keeps the process silent for a moment only.
class StoreLockWait
{
public:
    // How long SQLite waits for another connection's lock before the statement comes back here.
    static constexpr int sliceMs = 25;
    // The longest a wait that serves nothing lasts.
    static constexpr int unservedMs = 250;
    // The longest a call served outside a run waits for another program's lock, in all its
    // statements together, so that it is answered within a second (see Waiter::limitMs and
    // CallDeadline).
    static constexpr int callWaitMs = 500;

    // What runs between two tries of a statement, and how long the statement may wait.
    struct Waiter
    {
        // May serve calls (which may use any store, the one waited for included); waitedMs is how
        // long the statement has waited so far.
        std::function<void(qint64 waitedMs)> between;
        // How many busy time-outs a statement waits.
        int patience = 1;
        // The longest a wait that begins now lasts, when that is shorter than the patience gives (a
        // call being served, which is answered soon); none when it answers nothing.
        std::function<std::optional<int>()> limitMs {};
        // Whether the waits for the store's lock (none: a file's check) are to end now: every one
        // once the run that waits was asked to stop, or those on a file it gave up. Such a wait
        // ends at its next try, without counting as one that ran out.
        std::function<bool(const Store* store)> ended {};
        // Told of a wait that served calls and ran out its whole bound on the store: the owner may
        // give that file up.
        std::function<void(Store& store)> gaveUp {};
    };

    // While one lives, the waits of the process go through its waiter; the innermost one counts.
    class Owner
    {
    public:
        explicit Owner(Waiter waiter);
        ~Owner();
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

    private:
        Waiter m_waiter;
        const Waiter* m_outer;
    };

    // While one lives, waits serve nothing and end within boundMs (unservedMs unless a shorter
    // bound is given; 0 for a read that would rather not be made than wait): around what serves
    // calls (a waiter's between included), and around a step that must serve none.
    class Unserved
    {
    public:
        explicit Unserved(int boundMs = unservedMs);
        ~Unserved();
        Unserved(const Unserved&) = delete;
        Unserved& operator=(const Unserved&) = delete;

    private:
        int m_outerBoundMs;
    };

    // While one lives, every wait of the thread ends by a deadline withinMs from now (none: the
    // waits keep their own bounds, as a run's do inside a call): a served call sets one as it
    // enters, so that it is answered within its bound in all however many statements it runs.
    // Once the deadline has passed, a wait fails at once as busy. A file whose wait ran out in the
    // call is known busy for the rest of it: a later wait on it fails at once too (see
    // ranOutInCall), so that another program's hold costs a call one wait. A wait that never serves
    // (a commit's, see Serve::Never) keeps its own bound: it would undo what the call wrote. The
    // innermost one counts.
    class CallDeadline
    {
    public:
        explicit CallDeadline(std::optional<int> withinMs);
        ~CallDeadline();
        CallDeadline(const CallDeadline&) = delete;
        CallDeadline& operator=(const CallDeadline&) = delete;

    private:
        std::optional<qint64> m_outer;
        QSet<QString>* m_outerRanOut;
        // The files whose waits ran out in this call, by absolute path.
        QSet<QString> m_ranOut;
    };

    // Whether a wait may serve calls: as the scopes say, or never (a wait inside a structure that
    // what a call does could undo, which waits up to the busy time-out as SQLite would).
    enum class Serve { AsScoped, Never };
    // A statement on the store met another program's lock, just now; the store stays while the
    // wait lasts.
    StoreLockWait(Store* store, int busyTimeoutMs, Serve serve = Serve::AsScoped);
    // A statement of a connection of its own on the file (its check before it is opened) met
    // another program's lock; it waits up to lockWaitMs (cut as every wait is).
    StoreLockWait(const QString& file, int lockWaitMs);
    StoreLockWait(const StoreLockWait&) = delete;
    StoreLockWait& operator=(const StoreLockWait&) = delete;

    // Runs the waiter when the wait may serve, then pauses a moment: whether to try again. False once
    // the bound is reached (the wait ran out), or the store was closed meanwhile.
    bool again();
    qint64 waitedMs() const { return m_since.elapsed(); }
    // Whether the wait ended because the waits were to end (see Waiter::ended), not at its bound.
    bool endedEarly() const { return m_endedEarly; }
    // The longest the wait lasts.
    int boundMs() const { return m_boundMs; }

    // The longest a statement waits now, on a store whose busy time-out is busyTimeoutMs.
    static int boundMs(int busyTimeoutMs);
    // The bound, cut to what the call's deadline leaves (see CallDeadline).
    static int withinDeadline(int boundMs);
    // The longest the waiter's own waits last (whatever scope is open now): a commit that gives way
    // again and again, say, fails once that passes.
    static int ownerBoundMs(int busyTimeoutMs);
    // Whether a wait now may serve calls (a waiter is set, outside Unserved).
    static bool serves();
    // Whether the waits for the store are to end now (see Waiter::ended): a loop that waits of its
    // own ends too.
    static bool endRequested(const Store* store = nullptr);
    // How many waits of this process have run out their bound (or ended early) so far: a step that
    // failed meanwhile met a lock that may pass. The store of the last one, while it is open.
    static quint64 timesRanOut();
    static std::shared_ptr<Store> lastRanOutOn();
    // How many waits of this process have begun so far: each a statement that met another
    // program's lock and did not get it from SQLite's own moment.
    static quint64 timesBegun();
    // Whether a wait on the file (by absolute path) ran out in the call in hand (see CallDeadline):
    // a wait on it now fails at once, and a look that would wait for it may pass it over.
    static bool ranOutInCall(const QString& file);

private:
    StoreLockWait(std::shared_ptr<Store> store, QString file, int bound, bool serves);
    bool endEarly();
    void ranOut();

    std::shared_ptr<Store> m_store;
    QString m_file;
    QElapsedTimer m_since;
    int m_boundMs = 0;
    bool m_serves = false;
    bool m_endedEarly = false;
};

} // namespace qv::outlook
