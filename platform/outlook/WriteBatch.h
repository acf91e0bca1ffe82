#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <optional>

namespace qv::outlook {

class Store;

// Groups a long series of store writes (a filing run) into few commits. While a Writing scope of
// the process's batch is alive, every store transaction joins one open transaction per store file
// as a savepoint, so that each one stays atomic (a failed one is rolled back alone), instead of
// committing on its own; commit() then commits each file's transaction, in the order in which they
// were opened, each durable and atomic as any other commit. Between Writing scopes nothing is
// deferred: writes made there commit at once, as without a batch.
//
// A pending transaction holds the file's write lock (other programs still read the last commit),
// so the owner commits at a bounded interval. While the owner serves calls (setServing), a call
// that reads or writes a store file the batch holds commits the batch first, so that the caller
// finds on disk what it is told; a call that touches none of them leaves the batch pending. A
// commit that meets another program's reader never keeps the other files, nor a call, waiting
// for long: it gives way, its writes rolled back for the owner to make again (see commit()).
// Closing a store commits its pending transaction first; a move between two store files commits
// every pending transaction before it attaches the other file. One batch at a time in a process.
class WriteBatch
{
public:
    WriteBatch();
    // Commits what is pending.
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    class Writing
    {
    public:
        explicit Writing(WriteBatch& batch);
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        WriteBatch& m_batch;
        bool m_wasWriting = false;
    };

    // While one lives, every store file that is used and has no transaction of the batch is held
    // read: a read transaction begun at its first use keeps other connections from committing to
    // the file until the batch commits, after its own transactions. What a step read there stays
    // as read until the writes that rely on it are on disk. Nothing may write a held file.
    class Holding
    {
    public:
        explicit Holding(WriteBatch& batch);
        ~Holding();
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;

    private:
        WriteBatch& m_batch;
    };

    // Commits every pending transaction, then lets the held files go; throws Error when a commit
    // fails (the transactions that could not commit are rolled back, so that no lock stays held).
    // While calls are served, it commits as for a call (see commitForCall); else, where the owner's
    // waits may serve calls (StoreLockWait::serves), as the owner does with setOwnerWait's.
    void commit();
    // The same for the batch's owner between its steps: while another program reads a file that
    // must commit (a commit waits for every reader of the file), runs whileLocked between attempts.
    // Meanwhile the batch keeps no other file from other programs for long: once the wait passes
    // giveWayMs while it still keeps another file (a later file's transaction, a file held read),
    // or keepForReaderMs with that file alone (its write lock shuts other writers out), it gives
    // way: every transaction not yet committed is rolled back, every held file let go, whileLocked
    // runs on until no other program reads that file (at most as long as a wait of the owner on a
    // lock lasts, see StoreLockWait), and the commit throws the file as busy. Nothing of a step is
    // under way there; a call that whileLocked serves and that uses a file the batch keeps ends the
    // commit itself (see commitForCall).
    void commit(const std::function<void()>& whileLocked);
    // Commits as for a call: a reader met gives way at once after giveWayMs, nothing served.
    // A failure is reported to the owner (its after-commit), not thrown.
    void commitBriefly() { commitForCall(); }
    // What the owner runs between attempts of a commit made outside its own steps (a held file used
    // again, say), where its waits may serve calls; none by default.
    void setOwnerWait(std::function<void()> whileLocked) { m_ownerWait = std::move(whileLocked); }
    // Whether a commit is under way (the owner's, or a call's).
    bool committing() const { return m_phase == Phase::Committing || m_phase == Phase::Waiting; }
    // Whether a commit that gave way waits, serving calls, for the reader it gave way to: what it
    // wrote is rolled back, not on disk, until its owner hears of it and writes it again.
    bool givingWay() const { return m_givingWay; }
    // How the last commit ended: all committed; failed (rolled back, or partly); or given way to
    // another program's reader that has since let the file go (or was met by a served call), so
    // that what the owner wrote since the commit before it can be written again at once.
    enum class Outcome { Committed, Failed, GaveWay };
    Outcome lastOutcome() const { return m_lastOutcome; }
    // Takes the store's write lock for the batch (its transaction begun) before a step that writes
    // it, when the batch has none there yet; while another program holds the lock, runs
    // whileLocked between attempts until the busy time-out has run out, and then fails as busy.
    // Nothing of the step may be under way: whileLocked may serve calls, and commit the batch.
    void beginWriting(Store& store, const std::function<void()>& whileLocked);
    // How long the batch has kept other programs from writing its files (its transactions, and the
    // files held read), with no pause of at least letInMs between; 0 while it keeps them from
    // none.
    qint64 heldFor() const;
    // Another program's write that waits for a file retries about every 100 ms (SQLite's busy
    // handler): a pause of every file this long lets it in.
    static constexpr int letInMs = 120;
    // How long a commit waits for another program's reader of one file while the batch keeps
    // others, before it gives way; and how long a call waits for a commit before it does.
    static constexpr int giveWayMs = 100;
    // How long the owner's commit waits for another program's reader of its one file, keeping
    // other writers of it out, before it gives way: other programs wait for their writes for
    // seconds (the hold before it included).
    static constexpr int keepForReaderMs = 2000;
    // Rolls back every pending transaction and lets the held files go, committing nothing: an
    // owner stopped in the middle of a step whose writes could not all reach their files leaves
    // nothing of it (a copy without its source's mark, say). What was committed before stays.
    // Nothing while a commit is under way.
    void rollBackPending();
    // The owner let every file go for letInMs: the next hold counts from its start.
    void letIn() { m_heldSince.invalidate(); }
    bool pending() const { return !m_open.isEmpty(); }
    // Why the last commit failed (empty when it succeeded).
    QString lastFailure() const { return m_lastFailure; }
    // Runs after every commit of pending transactions, whoever made it (the owner, a store that
    // closes, a move), with whether all of them committed: the owner records there what must
    // follow the stores' commits.
    void setAfterCommit(std::function<void(bool committed)> afterCommit) { m_afterCommit = std::move(afterCommit); }
    // Ends the deferring of the Writing scope in hand: what follows in it commits at once, as
    // writes made by a call served in the middle of an item must.
    void pauseWriting() { m_writing = false; }
    // The writer of the Writing scope in hand goes on with its own writes after a call served in
    // their middle: deferred again, and no longer committing the batch first. Writes that must
    // reach their files in an order (a copy before its source's mark) rely on the batch's commit
    // order, which writes committed at once would not keep. Outside a Writing scope, nothing.
    static void resumeWriting();
    // Whether calls are being served: then the first use of a store that the batch holds commits
    // the batch.
    void setServing(bool serving) { m_serving = serving; }

    // Commits of pending transactions made in this process so far, and how many of them a served
    // call forced (benchmarks print them).
    struct Counts
    {
        qint64 commits = 0;
        qint64 forcedByCalls = 0;
    };
    static Counts counts() { return s_counts; }

    // Internal, for Store: whether a transaction of the store joins the batch now, after opening
    // the store's batch transaction when it has none yet.
    static bool joins(Store& store);
    // Internal, for Store and Item: commits every pending transaction of the process's batch.
    static void commitPending();
    // Internal, for Store: a store closes while its batch's owner is asked to stop (see
    // StoreLockWait::endRequested): what is pending may be an item half written, and is rolled
    // back, not committed.
    static void rollBackPendingOfStopped();
    // A file is about to be read, copied, replaced or removed as a file (a backup copy, say): when
    // it is a store file with a pending transaction, the batch commits first, so that the file
    // holds what was written so far and no open transaction spans the file's change.
    static void usingFile(const QString& path);
    // Internal, for Item, and for a writer that stamps a copy after marking its source: the store
    // took a copy of an item of another file (or wrote a copy's stamp) in its pending
    // transaction. Such files commit first, and when one of them fails, the pending writes of the
    // files that took no copy (the sources' marks made with their copies) are rolled back.
    static void tookCopy(const Store& store);
    // Internal, for Store: the store is about to be read or written; while calls are served,
    // a store with a pending transaction, or held read, commits the batch first. A failed commit is
    // reported to the owner (its after-commit) and the call goes on.
    // Outside a Holding scope, a held store is let go (with the batch's commit) before it is used.
    static void touching(Store& store);
    // Internal, for Store: a read statement is about to run on the store; inside a Holding scope, a
    // store without a transaction of the batch is held read from here on.
    static void reading(Store& store);

private:
    // Where the batch stands with other programs' use of its files; moveTo() makes every change:
    //   Free -> Keeping                a transaction of the batch begins, or a file is held read
    //   Keeping -> Free                the held files are let go with no transaction pending
    //   Keeping -> Committing          a commit begins: the files commit in turn, copies first
    //   Committing -> Waiting          a file's commit meets another program's reader
    //   Waiting -> Committing          that file committed (or failed), the next one is up
    //   Committing, Waiting -> Free    every transaction committed or rolled back (given way
    //                                  included), and the held files let go
    // Other programs' writes wait for the batch's files from Keeping to Free; its commit's kill
    // points lie between two files' commits (Committing).
    enum class Phase { Free, Keeping, Committing, Waiting };
    // How a commit meets another program's reader of a file it commits.
    enum class Wait {
        // In SQLite's busy handler, up to the busy time-out; nothing is served meanwhile.
        InSqlite,
        // The owner's: whileLocked runs between one-try attempts; gives way as commit() says.
        ServingCalls,
        // A call's: one-try attempts for up to giveWayMs without serving, then gives way.
        Briefly,
    };
    // The commit in hand, from Committing until Free.
    struct CommitInHand
    {
        // The copies' files committed and the next file not yet: the kill point between them is due.
        bool copiesCommitted = false;
        // A file that took copies failed to commit: the files written with them roll back.
        bool copiesLost = false;
        QString failure;
        // Since when, and until when, the first file's commit waits for another program's reader.
        QElapsedTimer waiting;
        std::optional<QDeadlineTimer> deadline;
        // The file whose reader the batch gave way to.
        std::shared_ptr<Store> gaveWayTo;
    };

    void moveTo(Phase next);
    // Commits before a use of a store file that the batch keeps; a failure does not stop the use.
    // While calls are served, the commit waits for another program's reader briefly, then gives way.
    void commitForCall();
    void commitWith(Wait wait, const std::function<void()>& whileLocked);
    void releaseHeld();
    // Ends the hold of one store, which is about to be written.
    void endHold(Store& store);
    // The batch begins to keep a file from other programs' writes.
    void holding();
    // Commits the pending stores in turn and ends the commit (see commit(whileLocked)).
    void commitPendingStores(Wait wait, const std::function<void()>& whileLocked);
    // Commits (or rolls back) the first pending store and lets it leave the list; false while it
    // waits for another program's reader.
    bool commitFirst(Wait wait);
    bool mustGiveWay(Wait wait) const;
    // Rolls back every pending transaction (the first file's waits for a reader).
    void giveWay();
    void endCommit(Wait wait, const std::function<void()>& whileLocked);

    static WriteBatch* s_current;
    static Counts s_counts;
    Phase m_phase = Phase::Free;
    std::optional<CommitInHand> m_commit;
    bool m_writing = false;
    // How many Writing scopes are open.
    int m_writingScopes = 0;
    bool m_serving = false;
    // Stores with a pending transaction, oldest first; a store leaves the list when it commits
    // or closes.
    QList<Store*> m_open;
    // The stores of m_open that took copies of items of other files.
    QSet<const Store*> m_copyTargets;
    // Stores held read (Holding), let go after the pending transactions commit.
    QList<Store*> m_held;
    int m_holding = 0;
    // Since when files have been kept from other programs' writes, and when they were last all let go.
    QElapsedTimer m_heldSince;
    QElapsedTimer m_letGo;
    // Since when the commits have given way, one after the other.
    QElapsedTimer m_givingWaySince;
    bool m_givingWay = false;
    QString m_lastFailure;
    Outcome m_lastOutcome = Outcome::Committed;
    std::function<void(bool committed)> m_afterCommit;
    std::function<void()> m_ownerWait;
};

} // namespace qv::outlook
