#pragma once

#include "platform/outlook/StoreFileHandle.h"
#include "platform/outlook/StoreLockWait.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace qv::outlook {

class Application;
class Error;
class PreparedStatement;

// One store file: a SQLite database holding the store's folders, items, user properties and
// attachments. Each session opens its own connection per file, with a busy time-out so that two
// processes using the same file wait for each other's write transactions instead of failing; a
// statement waits as StoreLockWait says, so that a program that serves calls serves them while it
// waits. The file uses SQLite's rollback journal (not WAL): a transaction that spans two
// attached store files (a move between stores) then commits atomically, and a store file copied
// while no session holds it is complete on its own.
//
// A process has one Store per file at a time, shared by every session and by every folder, item
// and collection of that store: it stays open as long as anything holds it, also after the
// session that opened it has been released, and its file is closed when the last holder goes
// (or at once by close(), when the store is removed or the application quits).
class Store : public std::enable_shared_from_this<Store>
{
public:
    // RAII write transaction (BEGIN IMMEDIATE ... COMMIT); rolls back unless committed. Inside a
    // WriteBatch it is a savepoint of the store's batch transaction: released by commit(), rolled
    // back alone otherwise. Alone keeps it out of the batch (the store must have nothing pending).
    class Transaction
    {
    public:
        enum class Joining { Batch, Alone };
        explicit Transaction(Store& store, Joining joining = Joining::Batch);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Store& m_store;
        bool m_savepoint = false;
        bool m_done = false;
    };

    // Opens a store file, or gives the Store of this process that has it open already. A missing
    // file is created as a new, empty store when create is true. A file that is not a store, or
    // is damaged, throws Error and is left untouched; a full integrity check runs when thorough
    // is true (first attach to a profile). lockWait bounds how long the check of an existing file
    // waits for another program's lock before the file is reported busy (negative: the busy
    // time-out; 0: none, and a file that another program keeps every reader from is busy at once).
    static std::shared_ptr<Store> open(const QString& path, bool create, bool thorough, int lockWait = -1);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Whether the store file is held: open in a session of this process, or held elsewhere.
    static bool isFileInUse(const QString& path);
    // How long SQLite's lock of another program must stay before the file counts as held: a
    // glance answers within about 100 ms; a copy's question waits out a commit that a loaded
    // machine stretches, answering within about a second.
    enum class HoldSeen { Glance, PastCommits };
    // Whether another process holds the store file: open in a session of its own, or used through
    // SQLite for a while (a read or write transaction, an uncommitted write). A file another
    // program merely keeps open, with no lock, is not held. Drops no lock this process holds on
    // the file.
    static bool isFileHeldElsewhere(const QString& path, HoldSeen seen = HoldSeen::Glance);
    // Rolls back a transaction that a writer ended before its commit was done (its rollback
    // journal still beside the file), as the file's first open would: the file is then as at its
    // last commit, empty when that writer was making it. Nothing while this process has the file
    // open. Throws Error when another program holds the file locked.
    static void rollBackUnfinished(const QString& path);

    // How long a statement waits for another connection's lock before the store reports itself
    // busy (Error::isBusy), from then on (times the patience of the process's waiter, see
    // StoreLockWait). Tests shorten it.
    static constexpr int defaultBusyTimeout = 10000;
    static void setBusyTimeout(int milliseconds);

    QString path() const { return m_path; }
    QString storeID() const { return m_storeID; }
    qint64 rootFolderId() const { return m_rootFolderId; }
    bool isOpen() const { return m_open; }
    // Closes the file for every holder in this process: later use throws "no longer attached".
    void close();
    void checkOpen() const;

    // The rows of a read statement that select() ran. The statement is prepared once per
    // connection and reused: when the rows go, its read is finished (no lock stays) and it goes
    // back to the store for the next select() of the same text.
    class Rows
    {
    public:
        Rows(Rows&&) noexcept = default;
        Rows& operator=(Rows&&) noexcept = default;
        ~Rows();
        // Moves to the next row; false past the last. Throws Error when the row cannot be read.
        bool next();
        QVariant value(int index) const;
        const PreparedStatement& row() const;

    private:
        friend class Store;
        struct Prepared;
        Rows(std::shared_ptr<Prepared> prepared, QString path);

        std::shared_ptr<Prepared> m_prepared;
        QString m_path;
    };

    QSqlDatabase database() const;
    // Runs one statement with bound values; throws Error on failure.
    QSqlQuery exec(const QString& sql, const QVariantList& values = {});
    // Runs a read statement with bound values, prepared once per connection and reused; throws
    // Error on failure. The same text read again while its rows are held is prepared on its own.
    Rows select(const QString& sql, const QVariantList& values = {});
    // Runs a write statement, prepared once per connection and reused; returns the new row id
    // of an INSERT and, through affected, the number of rows changed.
    qint64 write(const QString& sql, const QVariantList& values, int* affected = nullptr);
    // Attaches another store's file to this connection (for one-transaction moves) and returns
    // the schema alias; detachAll releases them (before the other store is removed).
    QString attachAlias(const Store& other);
    void detach(const QString& otherPath);

    std::weak_ptr<Application> application() const { return m_application; }
    void setApplication(const std::weak_ptr<Application>& application) { m_application = application; }

    static QString newEntryID();

    // How many statements the stores of this process have run so far (exec, select and write),
    // for tests that check what an operation costs grows with its steps, not its items.
    static qint64 statementsRun();

    // A file opened without its look-up indexes (another program held it, or it could not be
    // written) gets them at the first look-up that can add them without waiting; otherwise nothing.
    void addLookupIndexesWhenMissing();
    // Whether the file may lack them (also while a batch that added them has not committed).
    bool lookupIndexMissing() const { return m_lookupIndexMissing; }

    // A number that changes whenever another connection commits to the file (SQLite's data
    // version): what was read while it stayed the same is what the file holds.
    qint64 dataVersion();

    // The number of the batch transaction open on the store (see WriteBatch), 0 when there is none.
    // While it stays the same the transaction has held the file's write lock throughout, so no
    // other connection can have changed the file meanwhile.
    quint64 batchSerial() const { return m_batchSerial; }

private:
    friend class WriteBatch;

    Store() = default;
    bool batchOpen() const { return m_batchSerial != 0; }
    // A read transaction that WriteBatch::Holding keeps open: other connections cannot commit to
    // the file until it ends.
    bool readHeld() const { return m_readHeld; }
    // Begins a transaction holding this file's write lock (not that of the files attached to it).
    void beginWriting();
    void beginRead();
    void endRead();
    // Lets a batch whose owner serves calls commit before this store is used; returns the store.
    Store& touched();
    // How a batch's begin or commit meets another connection's lock: waits for it up to the busy
    // time-out, or answers at once (Now) so that its owner can serve calls before trying again.
    enum class LockWait { BusyTimeout, Now };
    // Begins the batch transaction (this file's write lock). With Now, answers false at once while
    // another connection holds the lock, nothing begun.
    bool beginBatch(LockWait wait = LockWait::BusyTimeout);
    // Commits the batch transaction; when that fails, rolls it back (no lock stays) and throws. With
    // Now, answers false at once while another connection reads the file, the transaction kept
    // open with what it holds, to be committed by a later attempt: it keeps the file's write lock
    // then, and lets new readers in meanwhile.
    bool commitBatch(LockWait wait = LockWait::BusyTimeout);
    // Throws the file as busy: another connection's lock waited for past the busy time-out (or the
    // bound of the wait, waitMs, which the failure names).
    [[noreturn]] void throwBusy(std::optional<qint64> waitMs = std::nullopt) const;
    // The failure of a file kept busy by another connection, as throwBusy() throws it.
    Error busyError() const;
    // Whether another program reads the file now: a commit to it waits until that read ends.
    bool readByOtherPrograms() const;
    // The busy time-out, in milliseconds.
    static int busyTimeout();
    class OneTry;
    // After a statement failed for another program's lock: waits (see StoreLockWait) and returns
    // to try it again, or throws the file as busy once the wait has run out (at once inside OneTry).
    void waitAgain(std::optional<StoreLockWait>& wait, StoreLockWait::Serve serve, const QString& sql = {});
    // Whether the connection has a transaction open.
    bool inTransaction() const;
    // Whether a statement that failed for another connection's lock may simply be run again: it
    // ran outside a transaction, or was the commit of one.
    bool mayTryAgain(const QString& sql) const;
    // The prepared read of the text, free for a new read; one that could not be prepared is not ok().
    std::shared_ptr<Rows::Prepared> preparedRead(const QString& sql);
    // Drops the batch transaction's writes (no lock stays).
    void rollBackBatch();
    // Lets go of SQLite's pending lock of the file, which a commit that met a reader keeps.
    void letPendingLockGo();
    void createSchema(const QString& rootName);
    void loadMeta();
    // Adds to a file made before them the look-up indexes that later files are made with.
    void addMissingIndex();
    // Adds the look-up indexes the file lacks, unless another connection holds the file or it
    // cannot be written; answers whether the file has them.
    bool addLookupIndexes();

    QString m_path;
    QString m_connectionName;
    // The connection's own SQLite handle.
    sqlite3* m_handle = nullptr;
    QString m_storeID;
    qint64 m_rootFolderId = 0;
    bool m_open = false;
    bool m_lookupIndexMissing = false;
    quint64 m_batchSerial = 0;
    bool m_readHeld = false;
    // How many OneTry scopes are open.
    int m_oneTry = 0;
    StoreFileHandle m_lockFile;
    QHash<QString, QString> m_attached; // other file path -> schema alias
    std::unordered_map<QString, std::unique_ptr<PreparedStatement>> m_writes; // prepared writes, reused
    std::unordered_map<QString, std::shared_ptr<Rows::Prepared>> m_reads; // prepared reads, reused
    // Reads of a text already in use, prepared on their own: freed with the connection as well.
    std::vector<std::weak_ptr<Rows::Prepared>> m_ownReads;
    std::weak_ptr<Application> m_application;
};

} // namespace qv::outlook
