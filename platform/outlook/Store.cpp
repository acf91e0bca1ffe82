#include "platform/outlook/Store.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/OutlookLog.h"
#include "platform/outlook/PreparedStatement.h"
#include "platform/outlook/StoreFileHandle.h"
#include "platform/outlook/StoreLockWait.h"
#include "platform/outlook/StoreSlowdown.h"
#include "platform/outlook/WriteBatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlobalStatic>
#include <QHash>
#include <QSqlError>
#include <QUuid>

#include <algorithm>
#include <optional>

#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv::outlook {

namespace {

    const QString kFormat = QStringLiteral("qv-outlook-store");
    const QString kVersion = QStringLiteral("1");
    const char kSqliteMagic[16] = { 'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0' };

    // Look-up indexes of a folder's items, so that a copy is found without reading the folder: by
    // creation time (and subject), and a mail by received time (and subject). Files made before
    // one of them get it when they are next opened.
    struct LookupIndex
    {
        const char* name;
        const char* columns;
    };
    constexpr LookupIndex kLookupIndexes[] = {
        { "items_folder_created", "items(folder_id, creation_time)" },
        { "items_folder_received", "items(folder_id, received_time)" },
    };

    int s_busyTimeout = Store::defaultBusyTimeout;
    qint64 s_statementsRun = 0;
    // How many read statements a connection keeps prepared.
    constexpr std::size_t s_preparedReadLimit = 64;

    // SQLITE_BUSY and SQLITE_LOCKED, with any extended code: another connection holds the lock.
    bool isBusy(int code)
    {
        return (code & 0xff) == 5 || (code & 0xff) == 6;
    }

    bool isBusy(const QSqlError& error)
    {
        return isBusy(error.nativeErrorCode().toInt());
    }

    // How long a wait lasted, as a person reads it.
    QString duration(qint64 milliseconds)
    {
        if (milliseconds < 1000)
            return QStringLiteral("%1 ms").arg(milliseconds);
        if (milliseconds % 1000 == 0)
            return QStringLiteral("%1 s").arg(milliseconds / 1000);
        return QStringLiteral("%1 s").arg(double(milliseconds) / 1000.0, 0, 'f', 1);
    }

    // The failure of a file that another program holds locked; after a wait that ran out, naming
    // how long such a wait lasts.
    Error busyFailure(const QString& path, std::optional<qint64> waitMs = std::nullopt)
    {
        return Error::busy(path, waitMs && *waitMs > 0 ? duration(*waitMs) : QString());
    }

    [[noreturn]] void failBusy(const QString& path, std::optional<qint64> waitMs = std::nullopt)
    {
        throw busyFailure(path, waitMs);
    }

    // Throws a statement's failure on the store file: a busy file as such, any other with SQLite's
    // message.
    [[noreturn]] void failStatement(const PreparedStatement& statement, const QString& path)
    {
        if (isBusy(statement.errorCode()))
            failBusy(path);
        throw Error(QStringLiteral("Store %1: %2").arg(path, statement.errorText()));
    }

    // The stores this process has open, by absolute file path: one Store per file. A store held
    // by another static may close after this table has gone at exit; it then has nothing to do.
    using OpenStores = QHash<QString, Store*>;
    Q_GLOBAL_STATIC(OpenStores, s_openStores)

    QString connectionName()
    {
        return QStringLiteral("qv.outlook.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    // A connection whose statements wait a moment for another connection's lock inside SQLite, and
    // longer from the store's own waits (StoreLockWait).
    QSqlDatabase openConnection(const QString& name, const QString& path, bool readOnly)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(StoreLockWait::sliceMs);
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        if (!db.open())
            throw Error(QStringLiteral("Cannot open store file %1: %2").arg(path, db.lastError().text()));
        return db;
    }

    // Runs a statement of a connection of the store's own checks of the file, trying again while
    // another program holds it (up to lockWait, see StoreLockWait); false when it failed, with
    // waitMs set to the wait's bound when it failed for the lock.
    bool execWaiting(
        QSqlQuery& query, const QString& sql, const QString& path, int lockWait, std::optional<qint64>& waitMs)
    {
        std::optional<StoreLockWait> wait;
        while (!query.exec(sql)) {
            if (!isBusy(query.lastError()))
                return false;
            if (!wait)
                wait.emplace(path, lockWait);
            if (!wait->again()) {
                if (!wait->endedEarly())
                    waitMs = wait->boundMs();
                else
                    waitMs = 0;
                return false;
            }
        }
        return true;
    }

    // A rollback journal left beside the file by a writer that ended before its commit: the file
    // holds part of that transaction until a writable connection rolls it back (a read-only one
    // cannot, and reads the file as damaged). As SQLite decides: a journal whose writer still holds
    // the file's write lock is that live writer's, not hot; the file is then read as last
    // committed, or waited for like any other lock. An emptied journal (its header zeroed) is
    // none either.
    bool hasHotJournal(const QString& path, const StoreFileHandle& file)
    {
        QFile journal(path + QStringLiteral("-journal"));
        if (journal.size() <= 0 || file.writtenElsewhere())
            return false;
        char first = 0;
        if (!journal.open(QIODevice::ReadOnly) || journal.read(&first, 1) != 1)
            return false;
        return first != 0 && !file.writtenElsewhere();
    }

    // Rolls back an unfinished transaction that a killed writer left in the file, as SQLite does
    // on the first read of a writable connection; the file is then as at its last commit.
    void rollBackHotJournal(const QString& path, int lockWait)
    {
        const QString name = connectionName();
        std::optional<qint64> busy;
        {
            QSqlDatabase db = openConnection(name, path, false);
            QSqlQuery query(db);
            execWaiting(query, QStringLiteral("SELECT count(*) FROM sqlite_master"), path, lockWait, busy);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (busy)
            failBusy(path, busy);
    }

    // Checks, without writing, that an existing file is one of our stores (after rolling back a
    // transaction left unfinished in it).
    void validateFile(const QString& path, bool thorough, int lockWait)
    {
        // Read through the process's one descriptor of the file: closing another would drop the
        // locks that SQLite holds on it here (a snapshot being copied, say).
        const StoreFileHandle file = StoreFileHandle::open(path);
        if (!file.isValid())
            throw Error(QStringLiteral("Cannot read store file %1").arg(path));
        if (file.header().left(16) != QByteArray(kSqliteMagic, 16))
            throw Error(QStringLiteral("%1 is not a store file").arg(path));
        // A check that may not wait (no wait asked, or the file known busy in the call in hand)
        // does not read a file that another program keeps every reader from: it is busy now.
        if ((lockWait <= 0 || StoreLockWait::ranOutInCall(path)) && file.writerWaiting())
            failBusy(path);

        QString failure;
        std::optional<qint64> busy;
        const auto check = [&](bool readOnly) {
            failure.clear();
            busy.reset();
            const QString name = connectionName();
            {
                QSqlDatabase db = openConnection(name, path, readOnly);
                QSqlQuery query(db);
                // A file locked past the busy time-out is busy, neither damaged nor foreign.
                const auto run
                    = [&](const QString& sql) { return execWaiting(query, sql, path, lockWait, busy) && query.next(); };
                if (thorough) {
                    if (!run(QStringLiteral("PRAGMA quick_check")) || query.value(0).toString() != QLatin1String("ok"))
                        failure = QStringLiteral("Store file %1 is damaged").arg(path);
                }
                if (failure.isEmpty()) {
                    if (!run(QStringLiteral("SELECT value FROM meta WHERE key = 'format'"))
                        || query.value(0).toString() != kFormat)
                        failure = QStringLiteral("%1 is not a store file").arg(path);
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        };
        // A journal beside the file may be a killed writer's (hot): the check then reads through a
        // writable connection, whose first read rolls it back when SQLite finds it hot (no process
        // holds the file's write lock); a live writer's journal is that writer's, and the read
        // waits for its lock like any other. A journal that came meanwhile has the check made so.
        const QString journal = path + QStringLiteral("-journal");
        const bool journalled = QFileInfo(journal).size() > 0;
        check(!journalled);
        if (!journalled && !busy && !failure.isEmpty() && QFileInfo(journal).size() > 0)
            check(false);
        if (busy)
            failBusy(path, busy);
        if (!failure.isEmpty())
            throw Error(failure);
    }

    // A new store file, empty until its schema is written, readable by its owner only since it
    // holds the user's mail; its journals take the same permissions.
    void createEmptyFile(const QString& path)
    {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw Error(QStringLiteral("Cannot create the folder of store file %1").arg(path));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw Error(QStringLiteral("Cannot create store file %1: %2").arg(path, file.errorString()));
    }

} // namespace

// A read statement of the store's connection, and whether rows of it are held now.
struct Store::Rows::Prepared
{
    Prepared(const QSqlDatabase& database, const QString& sql)
        : statement(database, sql)
    {
    }
    PreparedStatement statement;
    bool inUse = false;
};

Store::Transaction::Transaction(Store& store, Joining joining)
    : m_store(store)
    , m_savepoint(joining == Joining::Batch && WriteBatch::joins(store.touched()))
{
    // Prepared once per connection, as every item of a filing run opens one.
    if (m_savepoint)
        m_store.write(QStringLiteral("SAVEPOINT qv_write"), {});
    else
        m_store.beginWriting();
}

Store::Transaction::~Transaction()
{
    if (m_done || !m_store.isOpen())
        return;
    QSqlQuery query(m_store.database());
    const bool undone = m_savepoint
        ? query.exec(QStringLiteral("ROLLBACK TO qv_write")) && query.exec(QStringLiteral("RELEASE qv_write"))
        : query.exec(QStringLiteral("ROLLBACK"));
    if (!undone)
        qCWarning(lcOutlook) << "rollback failed on" << m_store.path() << query.lastError().text();
}

void Store::Transaction::commit()
{
    m_store.write(m_savepoint ? QStringLiteral("RELEASE qv_write") : QStringLiteral("COMMIT"), {});
    m_done = true;
    if (!m_savepoint)
        StoreSlowdown::committed();
}

std::shared_ptr<Store> Store::open(const QString& rawPath, bool create, bool thorough, int lockWait)
{
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    if (Store* open = s_openStores->value(path))
        return open->shared_from_this();
    const bool exists = QFileInfo::exists(path);
    if (!exists && !create)
        throw Error(QStringLiteral("Store file %1 does not exist").arg(path));
    if (exists)
        validateFile(path, thorough, lockWait < 0 ? s_busyTimeout : lockWait);
    else
        createEmptyFile(path);

    std::shared_ptr<Store> store(new Store);
    store->m_path = path;
    store->m_connectionName = connectionName();
    QSqlDatabase db = openConnection(store->m_connectionName, path, false);
    store->m_handle = PreparedStatement::handleOf(db);
    store->m_open = true;
    store->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    store->exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // Room for the indexes of a large folder, so that filing into it does not read them again and
    // again (8 MiB, against SQLite's 2 MiB).
    store->exec(QStringLiteral("PRAGMA cache_size=-8192"));
    // Each item filed is a savepoint of its batch's transaction, whose journal of the pages it
    // changes then grows past SQLite's 64 KiB and is written to a temporary file page by page:
    // as many writes again as the items themselves. It stays in memory, as the batch does.
    store->exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    // A shared flock marks the file as held by a session; it is independent of SQLite's own
    // POSIX locks and is kept for the whole life of the connection.
    store->m_lockFile = StoreFileHandle::open(path);
    if (store->m_lockFile.isValid())
        ::flock(store->m_lockFile.descriptor(), LOCK_SH);
    if (!exists)
        store->createSchema(QStringLiteral("Personal Folders"));
    store->loadMeta();
    if (exists)
        store->addMissingIndex();
    s_openStores->insert(path, store.get());
    qCDebug(lcOutlook) << "opened store" << path << store->m_storeID;
    return store;
}

void Store::rollBackUnfinished(const QString& rawPath)
{
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    if (s_openStores->contains(path) || !QFileInfo(path).isFile())
        return;
    const StoreFileHandle file = StoreFileHandle::open(path);
    if (!file.isValid() || !hasHotJournal(path, file))
        return;
    rollBackHotJournal(path, s_busyTimeout);
}

Store::~Store()
{
    close();
}

void Store::close()
{
    if (!m_open)
        return;
    // What a batch holds is whole writes: it is committed, not lost, and no other store may hold
    // this file in an open transaction when it is detached below.
    try {
        // Unless the batch's owner was asked to stop, in the middle of an item perhaps: what that
        // item wrote so far (a copy without its source's mark) never reaches the file.
        if (StoreLockWait::endRequested())
            WriteBatch::rollBackPendingOfStopped();
        else
            WriteBatch::commitPending();
    } catch (const std::exception& failure) {
        qCWarning(lcOutlook) << "commit before close failed" << m_path << failure.what();
    }
    // Other stores of this process may have this file attached for a move: let it go there too,
    // so that no handle on the file remains.
    if (!s_openStores.isDestroyed()) {
        if (s_openStores->value(m_path) == this)
            s_openStores->remove(m_path);
        for (Store* other : std::as_const(*s_openStores))
            other->detach(m_path);
    }
    m_open = false;
    // Every statement is freed before the connection closes, also those whose rows are still held.
    m_writes.clear();
    for (const auto& [sql, read] : m_reads)
        read->statement.finalize();
    for (const std::weak_ptr<Rows::Prepared>& own : m_ownReads) {
        if (const std::shared_ptr<Rows::Prepared> read = own.lock())
            read->statement.finalize();
    }
    m_reads.clear();
    m_ownReads.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    m_handle = nullptr;
    QSqlDatabase::removeDatabase(m_connectionName);
    m_attached.clear();
    // The lock descriptor goes last: closing it while SQLite still held the file would drop
    // SQLite's POSIX locks of this process. Another user of the descriptor may keep it open.
    if (m_lockFile.isValid()) {
        ::flock(m_lockFile.descriptor(), LOCK_UN);
        m_lockFile = {};
    }
}

int Store::busyTimeout()
{
    return s_busyTimeout;
}

// While one lives, the store's statements try once: SQLite answers at once while another
// connection holds the lock, and nothing here tries again.
class Store::OneTry
{
public:
    explicit OneTry(Store& store)
        : m_store(store)
    {
        if (m_store.m_oneTry++ == 0 && m_store.m_handle)
            sqlite3_busy_timeout(m_store.m_handle, 0);
    }
    ~OneTry()
    {
        if (--m_store.m_oneTry == 0 && m_store.m_open && m_store.m_handle)
            sqlite3_busy_timeout(m_store.m_handle, StoreLockWait::sliceMs);
    }
    OneTry(const OneTry&) = delete;
    OneTry& operator=(const OneTry&) = delete;

private:
    Store& m_store;
};

bool Store::mayTryAgain(const QString& sql) const
{
    // Inside a transaction that holds a lock of the file, waiting could keep a writer that waits
    // for that lock waiting for ever; SQLite keeps a commit's transaction open for another try.
    return !inTransaction() || sql.startsWith(QLatin1String("COMMIT"));
}

bool Store::inTransaction() const
{
    checkOpen();
    return m_handle && !sqlite3_get_autocommit(m_handle);
}

void Store::waitAgain(std::optional<StoreLockWait>& wait, StoreLockWait::Serve serve, const QString& sql)
{
    if (m_oneTry > 0)
        failBusy(m_path);
    // A commit that waits for readers lets its pending lock go meanwhile (see commitBatch).
    if (sql.startsWith(QLatin1String("COMMIT")))
        letPendingLockGo();
    if (!wait)
        wait.emplace(this, busyTimeout(), serve);
    const bool again = wait->again();
    checkOpen();
    if (!again && wait->endedEarly())
        failBusy(m_path);
    if (!again)
        failBusy(m_path, wait->boundMs());
}

bool Store::beginBatch(LockWait wait)
{
    // The file itself stays as last committed until the batch commits: readers in other processes
    // are not shut out meanwhile, and a copy of the file taken between commits is whole. A batch is
    // small enough to wait in memory.
    exec(QStringLiteral("PRAGMA cache_spill=OFF"));
    try {
        std::optional<OneTry> once;
        if (wait == LockWait::Now)
            once.emplace(*this);
        beginWriting();
    } catch (const Error& failure) {
        QSqlQuery(database()).exec(QStringLiteral("PRAGMA cache_spill=ON"));
        if (wait == LockWait::Now && failure.isBusy())
            return false;
        throw;
    }
    static quint64 s_lastSerial = 0;
    m_batchSerial = ++s_lastSerial;
    return true;
}

bool Store::commitBatch(LockWait wait)
{
    std::optional<StoreLockWait> waited;
    for (;;) {
        QSqlError error;
        bool committed = false;
        {
            const OneTry once(*this);
            QSqlQuery query(database());
            committed = query.exec(QStringLiteral("COMMIT"));
            error = query.lastError();
        }
        if (committed)
            break;
        if (isBusy(error)) {
            // A commit that meets a reader of the file leaves the transaction open, ready to commit
            // later. SQLite keeps the pending lock it took on its way to the exclusive one, which
            // shuts every new reader of other programs out until this commit is done; it is let
            // go, so that they read on while the commit waits. The transaction keeps its reserved
            // lock (no other writer comes in), and the next attempt takes the exclusive lock
            // straight away once the readers have gone.
            letPendingLockGo();
            if (wait == LockWait::Now)
                return false;
            // Waited for as SQLite would: the batch's commit is no place to serve calls.
            if (!waited)
                waited.emplace(this, busyTimeout(), StoreLockWait::Serve::Never);
            if (waited->again())
                continue;
        }
        m_batchSerial = 0;
        rollBackBatch();
        if (isBusy(error))
            failBusy(m_path, waited ? std::optional<qint64>(waited->boundMs()) : std::nullopt);
        throw Error(QStringLiteral("Store %1: %2").arg(m_path, error.text()));
    }
    m_batchSerial = 0;
    QSqlQuery(database()).exec(QStringLiteral("PRAGMA cache_spill=ON"));
    StoreSlowdown::committed();
    return true;
}

void Store::throwBusy(std::optional<qint64> waitMs) const
{
    failBusy(m_path, waitMs);
}

Error Store::busyError() const
{
    return busyFailure(m_path);
}

qint64 Store::dataVersion()
{
    QSqlQuery query(database());
    return query.exec(QStringLiteral("PRAGMA data_version")) && query.next() ? query.value(0).toLongLong() : -1;
}

bool Store::readByOtherPrograms() const
{
    // The locks of this process never stand in the way of its own probe: only other programs' show.
    return m_lockFile.readElsewhere();
}

void Store::letPendingLockGo()
{
    m_lockFile.letPendingLockGo();
}

void Store::rollBackBatch()
{
    m_batchSerial = 0;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("ROLLBACK")))
        qCWarning(lcOutlook) << "rollback failed on" << m_path << query.lastError().text();
    query.exec(QStringLiteral("PRAGMA cache_spill=ON"));
}

void Store::beginWriting()
{
    // The write lock of this file alone, taken at once. With other files attached, BEGIN IMMEDIATE
    // would take theirs too, and its commit would then wait for every reader of those files,
    // though nothing was written there.
    if (m_attached.isEmpty()) {
        write(QStringLiteral("BEGIN IMMEDIATE"), {});
        return;
    }
    // A write that meets another writer inside the transaction lets the transaction go before it
    // tries again, holding nothing that writer may wait for.
    std::optional<StoreLockWait> wait;
    for (;;) {
        write(QStringLiteral("BEGIN"), {});
        try {
            write(QStringLiteral("DELETE FROM main.meta WHERE 0"), {});
            return;
        } catch (const Error& failure) {
            QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
            if (!failure.isBusy())
                throw;
        }
        waitAgain(wait, StoreLockWait::Serve::AsScoped);
    }
}

void Store::beginRead()
{
    // Deferred: the file's shared lock is taken by the first read that follows, and kept.
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("BEGIN")))
        throw Error(QStringLiteral("Store %1: %2").arg(m_path, query.lastError().text()));
    m_readHeld = true;
}

void Store::endRead()
{
    m_readHeld = false;
    if (!m_open)
        return;
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("COMMIT")) && !query.exec(QStringLiteral("ROLLBACK")))
        qCWarning(lcOutlook) << "read transaction not ended on" << m_path << query.lastError().text();
}

void Store::checkOpen() const
{
    if (!m_open)
        throw Error(QStringLiteral("The store %1 is no longer attached to the session").arg(m_path));
}

void Store::setBusyTimeout(int milliseconds)
{
    s_busyTimeout = milliseconds;
}

bool Store::isFileInUse(const QString& rawPath)
{
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    if (!s_openStores.isDestroyed() && s_openStores->contains(path))
        return true;
    return isFileHeldElsewhere(path);
}

bool Store::isFileHeldElsewhere(const QString& rawPath, HoldSeen seen)
{
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    const StoreFileHandle file = StoreFileHandle::open(path);
    if (!file.isValid())
        return false;
    // A session of another process: its shared flock. A session of this one has its own on this
    // very descriptor, which the exclusive attempt would only convert: it is lifted for the
    // attempt and taken again after it.
    const int fd = file.descriptor();
    const bool ownSession = !s_openStores.isDestroyed() && s_openStores->contains(path);
    if (ownSession)
        ::flock(fd, LOCK_UN);
    const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::flock(fd, ownSession ? LOCK_SH : LOCK_UN);
    if (flocked)
        return true;
    // Any other program using the file through SQLite: a read or write transaction held, or an
    // uncommitted write. A commit of a busy writer, let go of at once, does not count.
    return file.lockedElsewhereAWhile(seen == HoldSeen::Glance ? 100 : 1000);
}

QSqlDatabase Store::database() const
{
    checkOpen();
    return QSqlDatabase::database(m_connectionName, false);
}

Store& Store::touched()
{
    WriteBatch::touching(*this);
    return *this;
}

qint64 Store::statementsRun()
{
    return s_statementsRun;
}

QSqlQuery Store::exec(const QString& sql, const QVariantList& values)
{
    ++s_statementsRun;
    touched();
    // Inside a transaction a wait serves no call: a call served could use the transaction.
    const StoreLockWait::Serve serve = inTransaction() ? StoreLockWait::Serve::Never : StoreLockWait::Serve::AsScoped;
    std::optional<StoreLockWait> wait;
    for (;;) {
        QSqlQuery query(database());
        query.setForwardOnly(true);
        if (query.prepare(sql)) {
            for (const QVariant& value : values)
                query.addBindValue(value);
            if (query.exec())
                return query;
        }
        const QSqlError error = query.lastError();
        if (!isBusy(error))
            throw Error(QStringLiteral("Store %1: %2").arg(m_path, error.text()));
        if (!mayTryAgain(sql))
            failBusy(m_path);
        waitAgain(wait, serve, sql);
    }
}

Store::Rows::Rows(std::shared_ptr<Prepared> prepared, QString path)
    : m_prepared(std::move(prepared))
    , m_path(std::move(path))
{
}

Store::Rows::~Rows()
{
    if (!m_prepared)
        return;
    m_prepared->statement.finish();
    m_prepared->inUse = false;
}

bool Store::Rows::next()
{
    PreparedStatement& statement = m_prepared->statement;
    if (statement.next())
        return true;
    if (!statement.failed())
        return false;
    // A read cut off halfway is no shorter list of rows: the caller learns it failed.
    failStatement(statement, m_path);
}

QVariant Store::Rows::value(int index) const
{
    return m_prepared->statement.value(index);
}

const PreparedStatement& Store::Rows::row() const
{
    return m_prepared->statement;
}

Store::Rows Store::select(const QString& sql, const QVariantList& values)
{
    ++s_statementsRun;
    touched();
    WriteBatch::reading(*this);
    // A read holds no lock before it begins: it may always wait for another program's and begin
    // again. Inside a transaction only a held read waits so, in a step that serves nothing.
    std::optional<StoreLockWait> wait;
    for (;;) {
        std::shared_ptr<Rows::Prepared> prepared = preparedRead(sql);
        PreparedStatement& statement = prepared->statement;
        if (statement.ok() && statement.start(values)) {
            prepared->inUse = true;
            return Rows(std::move(prepared), m_path);
        }
        if (!isBusy(statement.errorCode()))
            failStatement(statement, m_path);
        waitAgain(wait, StoreLockWait::Serve::AsScoped);
    }
}

std::shared_ptr<Store::Rows::Prepared> Store::preparedRead(const QString& sql)
{
    // Statements of texts read once (a page of a certain size, say) do not pile up.
    if (m_reads.size() >= s_preparedReadLimit && !m_reads.contains(sql))
        std::erase_if(m_reads, [](const auto& entry) { return !entry.second->inUse; });
    const auto found = m_reads.find(sql);
    if (found != m_reads.end() && !found->second->inUse)
        return found->second;
    auto prepared = std::make_shared<Rows::Prepared>(database(), sql);
    // One that could not be prepared is kept nowhere.
    if (!prepared->statement.ok())
        return prepared;
    if (found == m_reads.end()) {
        m_reads.emplace(sql, prepared);
    } else {
        std::erase_if(m_ownReads, [](const auto& read) { return read.expired(); });
        m_ownReads.push_back(prepared);
    }
    return prepared;
}

qint64 Store::write(const QString& sql, const QVariantList& values, int* affected)
{
    ++s_statementsRun;
    touched();
    const StoreLockWait::Serve serve = inTransaction() ? StoreLockWait::Serve::Never : StoreLockWait::Serve::AsScoped;
    std::optional<StoreLockWait> wait;
    for (;;) {
        auto& slot = m_writes[sql];
        if (!slot)
            slot = std::make_unique<PreparedStatement>(database(), sql);
        PreparedStatement::Outcome outcome;
        if (slot->ok() && slot->run(values, outcome)) {
            if (affected)
                *affected = outcome.affected;
            return outcome.lastInsertId;
        }
        const std::unique_ptr<PreparedStatement> failed = slot->ok() ? nullptr : std::move(slot);
        if (failed)
            m_writes.erase(sql);
        const PreparedStatement& statement = failed ? *failed : *m_writes.at(sql);
        if (!isBusy(statement.errorCode()) || !mayTryAgain(sql))
            failStatement(statement, m_path);
        waitAgain(wait, serve, sql);
    }
}

QString Store::attachAlias(const Store& other)
{
    const auto found = m_attached.constFind(other.path());
    if (found != m_attached.constEnd())
        return *found;
    // SQLite allows ten attached files by default; drop the oldest aliases beyond a few.
    if (m_attached.size() >= 6) {
        const QStringList paths = m_attached.keys();
        for (const QString& path : paths)
            detach(path);
    }
    const QString alias = QStringLiteral("s%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias), { other.path() });
    m_attached.insert(other.path(), alias);
    return alias;
}

void Store::detach(const QString& otherPath)
{
    const QString alias = m_attached.take(otherPath);
    if (alias.isEmpty() || !m_open)
        return;
    std::erase_if(m_writes, [&alias](const auto& entry) { return entry.first.contains(alias); });
    std::erase_if(m_reads, [&alias](const auto& entry) { return entry.first.contains(alias); });
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("DETACH DATABASE %1").arg(alias)))
        qCWarning(lcOutlook) << "detach failed" << otherPath << query.lastError().text();
}

// 32 hexadecimal digits that rise with the moment they are made (milliseconds, then a counter of
// this process): a store's entry identifier index takes new items at its end, not all over it,
// however large it grows. The random rest keeps identifiers of other processes apart.
QString Store::newEntryID()
{
    static quint16 s_counter = 0;
    const quint64 msecs = quint64(QDateTime::currentMSecsSinceEpoch()) & 0xFFFFFFFFFFFFull;
    const QByteArray random = QUuid::createUuid().toRfc4122().right(8).toHex();
    return QStringLiteral("%1%2%3")
        .arg(msecs, 12, 16, QLatin1Char('0'))
        .arg(++s_counter, 4, 16, QLatin1Char('0'))
        .arg(QString::fromLatin1(random))
        .toUpper();
}

void Store::createSchema(const QString& rootName)
{
    Transaction transaction(*this);
    // Another process may have created the same new file a moment earlier.
    if (exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'meta'")).next())
        return;
    const char* statements[] = {
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE folders(id INTEGER PRIMARY KEY, entry_id TEXT NOT NULL UNIQUE, parent_id INTEGER,"
        " name TEXT NOT NULL, item_type INTEGER NOT NULL, default_folder INTEGER)",
        "CREATE INDEX folders_parent ON folders(parent_id, id)",
        "CREATE TABLE folder_fields(folder_id INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
        " PRIMARY KEY(folder_id, name))",
        "CREATE TABLE items(id INTEGER PRIMARY KEY, entry_id TEXT NOT NULL UNIQUE, folder_id INTEGER NOT NULL,"
        " type_name TEXT NOT NULL, message_class TEXT, subject TEXT, body TEXT, categories TEXT,"
        " creation_time INTEGER, last_modification_time INTEGER, received_time INTEGER, start_time INTEGER,"
        " end_time INTEGER, is_recurring INTEGER, complete INTEGER, props TEXT)",
        "CREATE INDEX items_folder ON items(folder_id, id)",
        "CREATE INDEX items_folder_modified ON items(folder_id, last_modification_time)",
        "CREATE TABLE user_properties(item_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL,"
        " type INTEGER NOT NULL, value, PRIMARY KEY(item_id, position))",
        "CREATE INDEX user_properties_value ON user_properties(name, value)",
        "CREATE TABLE attachments(item_id INTEGER NOT NULL, position INTEGER NOT NULL, file_name TEXT NOT NULL,"
        " data BLOB, PRIMARY KEY(item_id, position))",
    };
    for (const char* statement : statements)
        exec(QString::fromLatin1(statement));
    for (const LookupIndex& index : kLookupIndexes)
        exec(QStringLiteral("CREATE INDEX %1 ON %2").arg(QLatin1String(index.name), QLatin1String(index.columns)));
    exec(QStringLiteral("INSERT INTO meta(key, value) VALUES ('format', ?), ('version', ?), ('store_id', ?)"),
        { kFormat, kVersion, newEntryID() });
    exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type) VALUES (?, NULL, ?, 0)"),
        { newEntryID(), rootName });
    transaction.commit();
}

void Store::addMissingIndex()
{
    m_lookupIndexMissing = true;
    if (!addLookupIndexes())
        qCWarning(lcOutlook) << "look-up indexes not added for now" << m_path;
}

void Store::addLookupIndexesWhenMissing()
{
    // Not while rows of a read, or the file itself, are held read: a schema change would cut that
    // read off, and the held read could not take the file whole.
    if (!m_lookupIndexMissing || !m_open || m_readHeld
        || std::any_of(m_reads.cbegin(), m_reads.cend(), [](const auto& read) { return read.second->inUse; }))
        return;
    addLookupIndexes();
}

bool Store::addLookupIndexes()
{
    QStringList missing;
    for (const LookupIndex& index : kLookupIndexes) {
        const QString name = QLatin1String(index.name);
        if (!exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"), { name }).next())
            missing << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2").arg(name, QLatin1String(index.columns));
    }
    // Inside a batch the indexes are only as lasting as its commit: they are looked for again after it.
    if (missing.isEmpty()) {
        m_lookupIndexMissing = batchOpen();
        return true;
    }
    // The indexes only speed up look-ups: a file that another program holds right now, or that
    // cannot be written, goes without them until a later look-up, and nothing waits for them.
    // Outside a batch the file is taken whole at once, so that a reader elsewhere stops the attempt
    // before anything is built; a batch holds the file's write lock already and commits them.
    // A batch held for a served call commits at the first use of the file.
    touched();
    std::optional<OneTry> once(std::in_place, *this);
    const bool inBatch = batchOpen();
    bool added = false;
    bool began = false;
    try {
        exec(inBatch ? QStringLiteral("SAVEPOINT qv_index") : QStringLiteral("BEGIN EXCLUSIVE"));
        began = true;
        for (const QString& statement : std::as_const(missing))
            exec(statement);
        exec(inBatch ? QStringLiteral("RELEASE qv_index") : QStringLiteral("COMMIT"));
        added = true;
    } catch (const Error& failure) {
        qCDebug(lcOutlook) << "look-up indexes not added" << m_path << failure.description();
        QSqlQuery query(database());
        if (began && inBatch)
            query.exec(QStringLiteral("ROLLBACK TO qv_index")) && query.exec(QStringLiteral("RELEASE qv_index"));
        else if (began)
            query.exec(QStringLiteral("ROLLBACK"));
    }
    once.reset();
    m_lookupIndexMissing = !added || batchOpen();
    return added;
}

void Store::loadMeta()
{
    QSqlQuery query = exec(QStringLiteral("SELECT value FROM meta WHERE key = 'store_id'"));
    if (!query.next())
        throw Error(QStringLiteral("%1 is not a store file").arg(m_path));
    m_storeID = query.value(0).toString();
    query = exec(QStringLiteral("SELECT id FROM folders WHERE parent_id IS NULL ORDER BY id LIMIT 1"));
    if (!query.next())
        throw Error(QStringLiteral("%1 has no root folder").arg(m_path));
    m_rootFolderId = query.value(0).toLongLong();
}

} // namespace qv::outlook
