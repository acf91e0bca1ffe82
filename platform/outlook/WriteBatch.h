#pragma once

#include <QList>

#include <functional>

namespace qv::outlook {

class Store;

// Groups a long series of store writes (a filing run) into few commits. While a Writing scope of
// the process's batch is alive, every store transaction joins one open transaction per store file
// as a savepoint, so that each one stays atomic (a failed one is rolled back alone), instead of
// committing on its own; commit() then commits each file's transaction, in the order in which they
// were opened, each durable and atomic as any other commit. Between Writing scopes nothing is
// deferred: writes made there commit at once, as without a batch.
//
// A pending transaction holds the file's write lock, so the owner commits before anything else
// may run on this thread (a served call) and at a bounded interval. Closing a store commits its
// pending transaction first; a move between two store files commits every pending transaction
// before it attaches the other file. One batch at a time in a process.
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

    // Commits every pending transaction; throws Error when a commit fails (the transactions
    // that could not commit are rolled back, so that no lock stays held).
    void commit();
    bool pending() const { return !m_open.isEmpty(); }
    // Runs after every commit of pending transactions, whoever made it (the owner, a store that
    // closes, a move), with whether all of them committed: the owner records there what must
    // follow the stores' commits.
    void setAfterCommit(std::function<void(bool committed)> afterCommit) { m_afterCommit = std::move(afterCommit); }
    // Ends the deferring of the Writing scope in hand: what follows in it commits at once, as
    // writes made by a call served in the middle of an item must.
    void pauseWriting() { m_writing = false; }

    // Internal, for Store: whether a transaction of the store joins the batch now, after opening
    // the store's batch transaction when it has none yet.
    static bool joins(Store& store);
    // Internal, for Store and Item: commits every pending transaction of the process's batch.
    static void commitPending();

private:
    static WriteBatch* s_current;
    bool m_writing = false;
    // Stores with a pending transaction, oldest first; a store leaves the list when it commits
    // or closes.
    QList<Store*> m_open;
    std::function<void(bool committed)> m_afterCommit;
};

} // namespace qv::outlook
