/*
 * Runs a session over a mailbox and the further store files listed in a profile database. The list
 * in that database is the shared truth between processes: sync() reads it and opens or closes
 * stores until m_stores matches, and stores(), on which most look-ups rest, calls it first. Stores
 * that fail to open are kept by path in m_unopened, so one bad file does not stop the session.
 * open() must have finished before anything else is called, and after close() or release() the
 * calls that need the session throw.
 */
#include "platform/outlook/NameSpace.h"

#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/FolderPicker.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/OutlookLog.h"
#include "platform/outlook/Profile.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/StoreSlowdown.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace qv::outlook {

namespace {

    // One row for the folders table of a new mailbox; the number goes into default_folder, by
    // which getDefaultFolder() finds the folder.
    struct DefaultFolder
    {
        int number;
        const char* name;
        int itemType;
    };

    const DefaultFolder kMailboxFolders[] = {
        { NameSpace::FolderInbox, "Inbox", Folder::MailItems },
        { NameSpace::FolderOutbox, "Outbox", Folder::MailItems },
        { NameSpace::FolderSentMail, "Sent Items", Folder::MailItems },
        { NameSpace::FolderDeletedItems, "Deleted Items", Folder::MailItems },
        { NameSpace::FolderDrafts, "Drafts", Folder::MailItems },
        { NameSpace::FolderCalendar, "Calendar", Folder::AppointmentItems },
        { NameSpace::FolderContacts, "Contacts", Folder::ContactItems },
        { NameSpace::FolderJournal, "Journal", Folder::JournalItems },
        { NameSpace::FolderNotes, "Notes", Folder::NoteItems },
        { NameSpace::FolderTasks, "Tasks", Folder::TaskItems },
    };

    // Runs one statement on the profile's connection and turns a failure into an Error that names
    // the profile file.
    QSqlQuery profileExec(const QString& connection, const QString& sql, const QVariantList& values = {})
    {
        // With false, Qt hands back the connection as it is and does not try to open a closed one.
        QSqlQuery query(QSqlDatabase::database(connection, false));
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            throw Error(QStringLiteral("Profile %1: %2").arg(Profile::profileDatabasePath(), query.lastError().text()));
        return query;
    }

    // How long a look at the profile waits for a store file that another program holds locked.
    constexpr int s_listedStoreLockWait = 250;
    // The listed store files that the last look of this thread, in any session, found held by
    // another program: the next look tries each without a wait.
    thread_local QSet<QString> t_heldAtLastLook;

} // namespace

std::shared_ptr<NameSpace> NameSpace::open(const std::weak_ptr<Application>& application)
{
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<NameSpace> session(new NameSpace);
    session->m_application = application;
    // SQLite creates a missing database file, but not the folder around it.
    if (!QDir().mkpath(Profile::folder()))
        throw Error(QStringLiteral("Cannot create the profile folder %1").arg(Profile::folder()));

    // Qt keeps connections by name for the whole process, and adding a name again replaces the
    // older connection; a fresh identifier keeps sessions apart.
    session->m_profileConnection = QStringLiteral("qv.outlook.profile.") + QUuid::createUuid().toString(QUuid::Id128);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), session->m_profileConnection);
    db.setDatabaseName(Profile::profileDatabasePath());
    // The time-out is in milliseconds: a profile locked by another process is waited for up to ten
    // seconds.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        throw Error(QStringLiteral("Cannot open the profile %1: %2")
                        .arg(Profile::profileDatabasePath(), db.lastError().text()));
    // Set before the statements below, so that if one throws, the destructor's release() closes
    // and removes the connection.
    session->m_open = true;
    // The growing position keeps the order of attaching, and UNIQUE is what lets addStore() insert
    // with OR IGNORE.
    profileExec(session->m_profileConnection,
        QStringLiteral("CREATE TABLE IF NOT EXISTS stores(position INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " path TEXT NOT NULL UNIQUE)"));

    session->m_mailbox = Store::open(Profile::mailboxPath(), true, false);
    session->m_mailbox->setApplication(application);
    session->ensureMailboxFolders(*session->m_mailbox);
    // Comes last because sync() needs both the stores table and the mailbox.
    session->sync();
    return session;
}

NameSpace::~NameSpace()
{
    release();
}

void NameSpace::close()
{
    if (!m_open)
        return;
    // Closes the stores themselves, so folders and items held elsewhere lose them too; release()
    // alone would only drop the session's references.
    for (const auto& store : std::as_const(m_stores))
        store->close();
    if (m_mailbox)
        m_mailbox->close();
    release();
}

// The session lets go of its stores without closing them: a store stays open while a folder, an
// item or a collection of it is held, and closes its file when the last of them goes.
void NameSpace::release()
{
    if (!m_open)
        return;
    m_open = false;
    m_stores.clear();
    m_mailbox.reset();
    // The prepared query belongs to the profile's connection and has to go before that connection
    // is removed.
    m_storeList.reset();
    {
        // The inner block ends the life of this QSqlDatabase copy; removeDatabase() expects that
        // no copy or query of the connection is left.
        QSqlDatabase db = QSqlDatabase::database(m_profileConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_profileConnection);
}

void NameSpace::checkOpen() const
{
    if (!m_open)
        throw Error(QStringLiteral("The session has been closed"));
}

void NameSpace::ensureMailboxFolders(Store& mailbox)
{
    // The Inbox row stands for the whole set, because all the default folders are written in one
    // transaction.
    const QString check = QStringLiteral("SELECT 1 FROM folders WHERE default_folder = ?");
    if (mailbox.exec(check, { FolderInbox }).next())
        return;
    Store::Transaction transaction(mailbox);
    // Another process opening the same new profile may have been first.
    if (mailbox.exec(check, { FolderInbox }).next())
        return;
    mailbox.exec(QStringLiteral("UPDATE folders SET name = 'Mailbox' WHERE id = ?"), { mailbox.rootFolderId() });
    for (const DefaultFolder& folder : kMailboxFolders) {
        mailbox.exec(QStringLiteral("INSERT INTO folders(entry_id, parent_id, name, item_type, default_folder)"
                                    " VALUES (?, ?, ?, ?, ?)"),
            { Store::newEntryID(), mailbox.rootFolderId(), QLatin1String(folder.name), folder.itemType,
                folder.number });
    }
    transaction.commit();
}

// Brings the open stores in line with the profile's list, which another process may have changed.
void NameSpace::sync()
{
    checkOpen();
    // The new list is built aside and put in place at the end, so a profile that cannot be queried
    // leaves the session's stores as they were.
    QStringList listed;
    if (!m_storeList) {
        auto query = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_profileConnection, false));
        // The rows are read once from first to last, so Qt need not cache them.
        query->setForwardOnly(true);
        if (!query->prepare(QStringLiteral("SELECT path FROM stores ORDER BY position")))
            throw Error(QStringLiteral("Profile %1: %2").arg(Profile::profileDatabasePath(), query->lastError().text()));
        m_storeList = std::move(query);
    }
    if (!m_storeList->exec())
        throw Error(
            QStringLiteral("Profile %1: %2").arg(Profile::profileDatabasePath(), m_storeList->lastError().text()));
    while (m_storeList->next())
        listed << m_storeList->value(0).toString();
    // Resets the statement but keeps it prepared: no read lock stays on the profile between looks.
    m_storeList->finish();

    QList<std::shared_ptr<Store>> current;
    QHash<QString, Error> unopened;
    for (const QString& path : std::as_const(listed)) {
        std::shared_ptr<Store> store;
        // A store that is already open is taken over as the same object, so the folders and items
        // holding it go on sharing it.
        for (const auto& open : std::as_const(m_stores)) {
            if (open->path() == path)
                store = open;
        }
        if (!store) {
            // A store that another program holds locked is passed over after a short wait, not
            // the busy time-out at every look; the next look tries it again, without a wait while
            // it stays held, so that a look costs no wait on a file that another program keeps:
            // every read of the other stores looks at the profile.
            try {
                // With two files newly locked, the first look passes 250 for each, and the next
                // passes 0 for both while they stay locked.
                store = Store::open(path, false, false, t_heldAtLastLook.contains(path) ? 0 : s_listedStoreLockWait);
                store->setApplication(m_application);
                // Forgotten once it opens, so that a later lock gets the short wait again.
                t_heldAtLastLook.remove(path);
            } catch (const Error& error) {
                if (error.isBusy())
                    t_heldAtLastLook.insert(path);
                else
                    t_heldAtLastLook.remove(path);
                // m_unopened still holds the failures of the previous look here, so a store that
                // keeps failing is logged once and not at every look.
                if (!m_unopened.contains(path))
                    qCWarning(lcOutlook) << "skipping a store of the profile:" << error.description();
                unopened.insert(path, error);
                continue;
            }
        }
        current << store;
    }
    // Replaced as a whole, which drops the failures of stores that have opened or left the list
    // since.
    m_unopened = unopened;
    for (const auto& open : std::as_const(m_stores)) {
        // The stores that stay, and the mailbox, detach the leaving path before it is closed. The
        // close reaches all who hold that store object.
        if (!current.contains(open)) {
            for (const auto& other : std::as_const(current))
                other->detach(open->path());
            m_mailbox->detach(open->path());
            open->close();
        }
    }
    m_stores = current;
}

QList<std::shared_ptr<Store>> NameSpace::stores()
{
    sync();
    // The mailbox is not in m_stores and is put in front here; folders() takes its order from this
    // list.
    QList<std::shared_ptr<Store>> all { m_mailbox };
    all << m_stores;
    return all;
}

std::shared_ptr<Folders> NameSpace::folders()
{
    QList<std::shared_ptr<Folder>> roots;
    for (const auto& store : stores())
        roots << Folder::create(store, store->rootFolderId());
    return std::shared_ptr<Folders>(new Folders(roots));
}

std::shared_ptr<Folder> NameSpace::getDefaultFolder(int folderType)
{
    checkOpen();
    // Only the mailbox is searched, so 6 gives the mailbox's Inbox whatever stores are attached.
    // That is why no sync() is needed.
    Store::Rows query
        = m_mailbox->select(QStringLiteral("SELECT id FROM folders WHERE default_folder = ?"), { folderType });
    if (!query.next())
        throw Error(QStringLiteral("No default folder %1").arg(folderType));
    return Folder::create(m_mailbox, query.value(0).toLongLong());
}

void NameSpace::addStore(const QString& rawPath)
{
    // Looks at the profile first, so that a store attached by another process is found below as
    // already held.
    sync();
    if (rawPath.trimmed().isEmpty())
        throw Error(QStringLiteral("AddStore needs a file name"));
    // Stores are compared by path text, so the path is made absolute before it is compared or
    // listed.
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    if (path == m_mailbox->path())
        return;
    for (const auto& store : std::as_const(m_stores)) {
        if (store->path() == path)
            return;
    }
    // Opened before it is listed: a file that fails here throws and adds no row to the profile.
    auto store = Store::open(path, true, true);
    store->setApplication(m_application);
    // The path may be listed already, either by another process just now or because sync() could
    // not open the file earlier; such a store is missing from m_stores but has its row.
    profileExec(m_profileConnection, QStringLiteral("INSERT OR IGNORE INTO stores(path) VALUES (?)"), { path });
    m_stores << store;
    qCDebug(lcOutlook) << "attached store" << path;
}

void NameSpace::removeStore(const std::shared_ptr<Folder>& rootFolder)
{
    sync();
    if (!rootFolder)
        throw Error(QStringLiteral("RemoveStore needs a folder"));
    if (rootFolder->store()->path() == m_mailbox->path())
        throw Error(QStringLiteral("The mailbox cannot be removed from the session"));
    // Told without reading the file, so that a store whose file holds nothing can leave as well.
    if (rootFolder->folderId() != rootFolder->store()->rootFolderId())
        throw Error(QStringLiteral("RemoveStore needs a store's top-level folder"));
    // Copied before the store is closed, as the statement and the log line need it.
    const QString path = rootFolder->store()->path();
    // Once the row is gone, sync() finds the store unlisted and detaches and closes it, just as it
    // does for a removal by another process.
    profileExec(m_profileConnection, QStringLiteral("DELETE FROM stores WHERE path = ?"), { path });
    sync();
    // A reference to the store held elsewhere in this process stops working as well.
    rootFolder->store()->close();
    qCDebug(lcOutlook) << "removed store" << path;
}

std::shared_ptr<Folder> NameSpace::storeFolder(const QString& rawPath)
{
    if (rawPath.trimmed().isEmpty())
        return nullptr;
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    for (const auto& store : stores()) {
        if (store->path() == path)
            return Folder::create(store, store->rootFolderId());
    }
    return nullptr;
}

std::optional<Error> NameSpace::attachFailure(const QString& rawPath)
{
    if (rawPath.trimmed().isEmpty())
        return std::nullopt;
    sync();
    // The failures are keyed by the listed path, and addStore() lists absolute ones, so the same
    // conversion is needed to find them.
    const auto found = m_unopened.constFind(QFileInfo(rawPath).absoluteFilePath());
    if (found == m_unopened.constEnd())
        return std::nullopt;
    return *found;
}

std::shared_ptr<Item> NameSpace::getItemFromID(const QString& entryID, const QString& storeID)
{
    // The mailbox comes first, then the stores in their order; with no storeID the first store
    // that has the identifier wins.
    for (const auto& store : stores()) {
        if (!storeID.isEmpty() && store->storeID() != storeID)
            continue;
        Store::Rows query = store->select(
            QStringLiteral("SELECT %1 FROM items WHERE entry_id = ?").arg(Item::selectColumns()), { entryID });
        if (query.next())
            return Item::fromRow(store, query.row());
    }
    throw Error(QStringLiteral("No item with the entry identifier %1").arg(entryID));
}

QList<std::shared_ptr<Item>> NameSpace::getItemsFromIDs(const QStringList& entryIDs, const QString& storeID)
{
    QList<std::shared_ptr<Item>> found;
    // Without identifiers the VALUES list below would be empty, which SQLite does not accept.
    if (entryIDs.isEmpty())
        return found;
    // The identifiers lead the join, so that each is one look-up in the entry identifier index.
    QStringList marks;
    QVariantList values;
    for (const QString& entryID : entryIDs) {
        // Three identifiers give VALUES (?),(?),(?) with three bound values, so the number given
        // is bounded by SQLite's limit on parameters in one statement.
        marks << QStringLiteral("(?)");
        values << entryID;
    }
    // SQLite does not reorder a CROSS JOIN, so the given identifiers stay the outer loop. An
    // identifier given twice yields two rows.
    const QString sql = QStringLiteral("WITH wanted(entry_id) AS (VALUES %1) SELECT %2 FROM wanted CROSS JOIN items "
                                       "WHERE items.entry_id = wanted.entry_id")
                            .arg(marks.join(QLatin1Char(',')), Item::selectColumns());
    for (const auto& store : stores()) {
        if (!storeID.isEmpty() && store->storeID() != storeID)
            continue;
        QList<std::shared_ptr<Item>> inStore;
        Store::Rows rows = store->select(sql, values);
        while (rows.next()) {
            StoreSlowdown::rowRead();
            inStore << Item::fromRow(store, rows.row());
        }
        // Called once for the store's whole batch, after its rows have been read, and not for each
        // item.
        Item::loadDetails(inStore);
        found << inStore;
    }
    return found;
}

std::shared_ptr<Folder> NameSpace::pickFolder()
{
    checkOpen();
    // The picker receives shared ownership, so the session must itself be held by a shared_ptr.
    return FolderPicker::pick(shared_from_this());
}

bool NameSpace::isStoreInUse(const QString& path)
{
    return Store::isFileInUse(path);
}

} // namespace qv::outlook
