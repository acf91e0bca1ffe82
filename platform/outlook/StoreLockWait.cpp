/*
 * Decides how long work that met another connection's lock keeps trying: a wait fixes its bound
 * when it is made, and again() then answers true for another try or false to give up. In between,
 * again() lets the thread's waiter run and sleeps briefly. The waiter, the unserved bound and the
 * call's deadline are thread-local, set by scope objects that put back the outer values, so scopes
 * must end in reverse order on the thread that opened them. The run-out counters span the whole
 * process.
 */
#include "platform/outlook/StoreLockWait.h"

#include "platform/outlook/Store.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <climits>

namespace qv::outlook {

namespace {
    // Between two tries, after the waiter has run.
    constexpr qint64 s_pauseMs = 5;

    thread_local const StoreLockWait::Waiter* t_waiter = nullptr;
    thread_local int t_unserved = 0;
    thread_local int t_unservedBoundMs = StoreLockWait::unservedMs;
    // The served call's deadline, on the monotonic clock (ms); none outside a call.
    thread_local std::optional<qint64> t_deadline;
    // The files whose waits ran out in the served call; none outside a call.
    thread_local QSet<QString>* t_ranOutInCall = nullptr;
    quint64 s_ranOut = 0;
    quint64 s_begun = 0;
    std::weak_ptr<Store> s_lastRanOutOn;
} // namespace

StoreLockWait::Owner::Owner(Waiter waiter)
    : m_waiter(std::move(waiter))
    , m_outer(t_waiter)
{
    // Points into this Owner, which must therefore stay in place until its destructor restores the
    // outer waiter.
    t_waiter = &m_waiter;
}

StoreLockWait::Owner::~Owner()
{
    t_waiter = m_outer;
}

StoreLockWait::Unserved::Unserved(int boundMs)
    : m_outerBoundMs(t_unservedBoundMs)
{
    // The outermost scope replaces the default bound, even with a larger one; nested scopes can
    // only lower it: 500 inside 200 stays 200.
    if (t_unserved++ == 0)
        t_unservedBoundMs = boundMs;
    else
        t_unservedBoundMs = std::min(t_unservedBoundMs, boundMs);
}

StoreLockWait::Unserved::~Unserved()
{
    --t_unserved;
    t_unservedBoundMs = m_outerBoundMs;
}

StoreLockWait::CallDeadline::CallDeadline(std::optional<int> withinMs)
    : m_outer(t_deadline)
    , m_outerRanOut(t_ranOutInCall)
{
    // Without a value the outer deadline is suspended, so waits in this scope are neither cut
    // short by it nor recorded as run out.
    if (withinMs) {
        t_deadline = QDeadlineTimer(*withinMs).deadline();
        t_ranOutInCall = &m_ranOut;
    } else {
        t_deadline.reset();
        t_ranOutInCall = nullptr;
    }
}

StoreLockWait::CallDeadline::~CallDeadline()
{
    t_deadline = m_outer;
    t_ranOutInCall = m_outerRanOut;
}

bool StoreLockWait::ranOutInCall(const QString& file)
{
    return t_ranOutInCall && !file.isEmpty() && t_ranOutInCall->contains(file);
}

int StoreLockWait::withinDeadline(int boundMs)
{
    if (!t_deadline)
        return boundMs;
    // A deadline already past gives 0 rather than a negative bound.
    const qint64 left = std::max<qint64>(0, *t_deadline - QDeadlineTimer::current().deadline());
    return int(std::min<qint64>(boundMs, left));
}

StoreLockWait::StoreLockWait(Store* store, int busyTimeoutMs, Serve serve)
    : StoreLockWait(store->shared_from_this(), store->path(), serve == Serve::Never ? busyTimeoutMs : boundMs(busyTimeoutMs),
          serve == Serve::AsScoped && serves())
{
    // A commit's wait keeps its own bound, whatever the call knows of the file.
    if (serve == Serve::Never)
        m_boundMs = busyTimeoutMs;
}

StoreLockWait::StoreLockWait(const QString& file, int lockWaitMs)
    : StoreLockWait(nullptr, file, boundMs(lockWaitMs), serves())
{
}

StoreLockWait::StoreLockWait(std::shared_ptr<Store> store, QString file, int bound, bool serves)
    : m_store(std::move(store))
    , m_file(std::move(file))
    // A file known busy in the call is not waited for again there.
    , m_boundMs(ranOutInCall(m_file) ? 0 : bound)
    , m_serves(serves)
{
    ++s_begun;
    m_since.start();
}

bool StoreLockWait::serves()
{
    return t_waiter && t_unserved == 0;
}

int StoreLockWait::boundMs(int busyTimeoutMs)
{
    // Patience and the waiter's limit play no part here. Otherwise a time-out of 10000 with
    // patience 3 gives 30000, a limit of 20000 cuts that to 20000, and 300 ms left in the call
    // make it 300.
    if (t_unserved > 0)
        return withinDeadline(std::min(busyTimeoutMs, t_unservedBoundMs));
    int bound = ownerBoundMs(busyTimeoutMs);
    if (t_waiter && t_waiter->limitMs) {
        if (const std::optional<int> limit = t_waiter->limitMs())
            bound = std::min(bound, *limit);
    }
    return withinDeadline(bound);
}

bool StoreLockWait::endRequested(const Store* store)
{
    return t_waiter && t_waiter->ended && t_waiter->ended(store);
}

int StoreLockWait::ownerBoundMs(int busyTimeoutMs)
{
    if (!t_waiter)
        return busyTimeoutMs;
    // Multiplied in 64 bits and capped, so great patience cannot overflow int.
    return int(std::min<qint64>(qint64(busyTimeoutMs) * std::max(1, t_waiter->patience), INT_MAX));
}

bool StoreLockWait::again()
{
    const qint64 waited = m_since.elapsed();
    // Asked before the bound, so a requested end skips gaveUp and leaves the file unmarked for the
    // rest of the call.
    if (endRequested(m_store.get()))
        return endEarly();
    if (waited >= m_boundMs) {
        ranOut();
        if (m_serves && m_store && t_waiter && t_waiter->gaveUp)
            t_waiter->gaveUp(*m_store);
        return false;
    }
    // Asked afresh, since the waiter may have changed since construction; serves() also guarantees
    // that t_waiter is not null.
    if (m_serves && serves() && t_waiter->between) {
        // Keeps waits begun inside the callback from running the waiter again, and bounds them.
        const Unserved nested;
        t_waiter->between(waited);
        // A stop served just now ends the wait at once.
        if (endRequested(m_store.get()))
            return endEarly();
    }
    // Measured again because the callback took time: with a bound of 100 and 98 elapsed, it sleeps
    // 2 ms, and one last try follows.
    const qint64 left = m_boundMs - m_since.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(left, s_pauseMs)));
    // The store may have been closed meanwhile; that ends the wait without counting it as run out.
    return !m_store || m_store->isOpen();
}

bool StoreLockWait::endEarly()
{
    // Counted as run out: what waited did not get the lock, and may meet it again.
    m_endedEarly = true;
    ++s_ranOut;
    s_lastRanOutOn = m_store;
    return false;
}

void StoreLockWait::ranOut()
{
    ++s_ranOut;
    // A wait on a bare file has no store, so this clears the last one.
    s_lastRanOutOn = m_store;
    if (t_ranOutInCall && !m_file.isEmpty())
        t_ranOutInCall->insert(m_file);
}

quint64 StoreLockWait::timesRanOut()
{
    return s_ranOut;
}

quint64 StoreLockWait::timesBegun()
{
    return s_begun;
}

std::shared_ptr<Store> StoreLockWait::lastRanOutOn()
{
    // Held weakly, so the record does not keep a store's file open.
    std::shared_ptr<Store> store = s_lastRanOutOn.lock();
    return store && store->isOpen() ? store : nullptr;
}

} // namespace qv::outlook
