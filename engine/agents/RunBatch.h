#pragma once

#include "interfaces/ErrorLogClient.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/outlook/WriteBatch.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace qv {

// The store writes of a filing or import run, grouped into few commits, while the run still serves
// incoming calls between items. Each item's writes join one open transaction per store file
// (outlook::WriteBatch); the batch commits
//   - when a call or timer served on this thread reads or writes a store file that the batch holds,
//     before it does, so that the call sees (and its caller finds on disk) everything filed so far;
//     a call that touches none of them (the monitor's counters, settings, collections) is answered
//     with the batch left pending;
//   - at the latest after a bounded time or number of items, so that a power cut loses at most the
//     last moments of filing (never recorded in a watermark, so the next run files them again);
//   - when the run ends.
// After a call made the batch commit, the next few milliseconds of items are filed without serving
// calls, so that a caller that asks without pause cannot force a commit per item; a call waits at
// most that long (plus one item and one commit).
//
// Other programs share the store files (the mail client writes the mailbox): each commit leaves
// the files free for a moment only, too short for a writer waiting in SQLite's busy handler, which
// tries again about every 100 ms. So once the batch has kept the files from other writers for
// holdMs, it commits and leaves every file free for WriteBatch::letInMs, serving calls meanwhile
// and reading ahead of its walk (setReadAhead): a write of another program waits about a second at
// most. And where the run waits for another program's lock between its steps (the commit, which
// waits for every reader of the file; the write lock taken before a purge step), it serves calls
// meanwhile, as between items; a commit that waits for one file's reader while the batch keeps
// others gives way, its writes rolled back for the owner to make again.
//
// Every other wait of the run on another program's lock (a read of a file whose writer waits to
// commit, a write lock, the opening of a file) serves calls between its tries too, for up to
// lockWaitTimeouts busy time-outs (outlook::StoreLockWait), and once it lasts, what the batch holds
// commits first (giving way to a reader at once), so that the wait keeps no file from other
// programs. Inside an item or a locked step nothing is served: a wait there ends within a moment,
// and the owner does the step again once the lock has passed.
class RunBatch : public QObject
{
public:
    // The most items between two commits. The time bound decides as a rule; this one caps what a
    // commit holds in memory on a fast machine. Each commit syncs every file of the batch, so that
    // a smaller cap costs the run its speed.
    static constexpr int commitItems = 1000;

    RunBatch();
    ~RunBatch() override;

    // How many busy time-outs a wait of the run on another program's lock lasts at most (a minute),
    // serving calls.
    static constexpr int lockWaitTimeouts = 6;

    // Files one item with its writes in the batch. It serves no call: a wait for another program's
    // lock ends within a moment and fails the item (see StoreLockWait::timesRanOut).
    template <typename Filing> auto fileItem(Filing&& filing)
    {
        outlook::WriteBatch::Writing writing(m_batch);
        const outlook::StoreLockWait::Unserved unserved;
        ++m_items;
        return filing();
    }
    // Takes the store's write lock for the batch before a step that writes it, so that nothing of
    // the step waits for another writer of the file, nor for a reader shut out by one (whose
    // pending commit shuts new readers out); while another program holds it, serves calls, up to
    // the run's bound on a wait (then throws the file as busy).
    void lockFile(outlook::Store& store);
    // Runs one step that no other writer of the store file may come into: the file's write lock is
    // taken (the batch's transaction on it begun) before the step reads anything, every other store
    // file the step reads is held read until the batch commits, and the step's writes are one
    // savepoint, rolled back whole when the step throws. Reports to the error log wait until the
    // step ends, so that the step serves no call; it must make no other call that waits.
    template <typename Step> void lockedStep(outlook::Store& store, Step&& step)
    {
        // The lock is taken before anything of the step is done: while another program holds it,
        // calls are served meanwhile, as between steps.
        lockFile(store);
        outlook::WriteBatch::Writing writing(m_batch);
        const outlook::StoreLockWait::Unserved unserved;
        // Whatever was served before, the step's own uses of the stores commit nothing.
        m_batch.setServing(false);
        const ErrorLogClient::Deferral reportsAfter;
        outlook::Store::Transaction locked(store);
        const outlook::WriteBatch::Holding holding(m_batch);
        ++m_items;
        step();
        locked.commit();
    }
    // The longest the batch keeps the store files from other programs' writes before it lets them in.
    static constexpr qint64 holdMs = 800;

    // Between items: commits when due, lets other programs write when due, and serves the calls
    // that wait.
    void betweenItems();
    // Commits what is pending, serving calls while another program's reader keeps a file from
    // committing (up to the busy time-out); a failed commit is logged and its writes are rolled back.
    void commit();
    // Rolls back what is pending, committing nothing (see outlook::WriteBatch::rollBackPending):
    // for a run stopped in the middle of an item.
    void rollBackPending() { m_batch.rollBackPending(); }
    // Whether writes of the batch wait for its commit.
    bool pending() const { return m_batch.pending(); }
    // Whether every commit so far succeeded (else some filed items never reached their store).
    bool allCommitted() const { return !m_failed; }
    // An owner that writes again what a commit rolled back when it gave way to another program's
    // reader (see outlook::WriteBatch::commit) sets this: such a commit is then no failure of the
    // run, and is not logged. Otherwise what it rolled back is left for the next run.
    void setRedoneWhenGivenWay(bool redone) { m_redoneWhenGivenWay = redone; }
    bool redoneWhenGivenWay() const { return m_redoneWhenGivenWay; }
    // How many commits so far gave way to another program's reader, their writes rolled back.
    quint64 timesGivenWay() const { return m_timesGivenWay; }
    // Whether the last commit did.
    bool gaveWay() const { return m_batch.lastOutcome() == outlook::WriteBatch::Outcome::GaveWay; }
    // What the run does while every file is let go for other programs, instead of waiting: reads
    // ahead of its walk, each of which keeps its file for its own statement only. It answers
    // whether it read anything (nothing left: the pause waits).
    void setReadAhead(std::function<bool()> readAhead) { m_readAhead = std::move(readAhead); }
    // Whether the run was asked to stop: every wait of the run on another program's lock then ends
    // at once (failing as busy), and a commit that waits gives way, so that the run ends within a
    // moment; what it committed before stays. Never by default.
    void setStopAsked(std::function<bool()> stopAsked) { m_stopAsked = std::move(stopAsked); }
    bool stopAsked() const { return m_stopAsked && m_stopAsked(); }
    // The store files given up (waited for to the bound, and then for no more), shared with the
    // runs of the same tick; the batch's own by default.
    void shareGivenUp(std::shared_ptr<QSet<QString>> givenUp) { m_givenUp = std::move(givenUp); }
    // Runs right after each commit of the stores (and at each commit() with nothing pending) with
    // whether it succeeded, so that what records the run's progress outside the stores follows
    // their commits; none by default.
    void setAfterCommit(std::function<void(bool committed)> afterCommit) { m_afterCommit = std::move(afterCommit); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Serves the calls that wait, unless a call made the batch commit a moment ago; the walk then
    // goes on as the batch's owner (not serving).
    void serveCalls();
    // A served call made the batch commit.
    void calledCommit();
    void commit(bool serving);
    // Between attempts to take or commit a file that another program holds: serves the calls that
    // wait, then waits a moment.
    void serveWhileLocked();
    // Leaves every store file free long enough for another program's waiting write to come in.
    void letOthersIn();
    // Serves the calls that wait, for a wait on another program, then sleeps for the milliseconds.
    void serveAndWait(qint64 milliseconds);
    // Between two tries of a statement that waits for another program's lock, outside any step:
    // once the wait lasts, commits what the batch keeps (giving way at once), and serves calls.
    void whileStatementWaits(qint64 waitedMs);
    // One read ahead of the walk; false when there was none (a failed one, or one that would wait
    // for another program's lock, is read again by the walk, which reports it).
    bool readAheadOnce();

    outlook::WriteBatch m_batch;
    // The run's waits on other programs' locks, while the batch lives.
    outlook::StoreLockWait::Owner m_lockWaits;
    QElapsedTimer m_sinceCommit;
    QElapsedTimer m_sinceCallCommit;
    int m_items = 0;
    bool m_failed = false;
    bool m_committing = false;
    bool m_redoneWhenGivenWay = false;
    quint64 m_timesGivenWay = 0;
    std::function<void(bool committed)> m_afterCommit;
    std::function<bool()> m_readAhead;
    std::function<bool()> m_stopAsked;
    std::shared_ptr<QSet<QString>> m_givenUp = std::make_shared<QSet<QString>>();
};

} // namespace qv
