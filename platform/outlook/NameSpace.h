#pragma once

#include "platform/outlook/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSqlQuery;

namespace qv::outlook {

class Application;
class Folder;
class Folders;
class Item;
class Store;

// The "MAPI" namespace: the session over the profile's stores. The mailbox is always attached;
// the other stores are those listed in the profile, shared by every process that opens the same
// profile (a store attached or removed by one process shows in the other on its next call).
// Folders, items and collections keep their store open after the session is released; a new
// session of the same process shares the stores they hold.
class NameSpace : public std::enable_shared_from_this<NameSpace>
{
public:
    // Default-folder numbers of the mailbox.
    static constexpr int FolderDeletedItems = 3, FolderOutbox = 4, FolderSentMail = 5, FolderInbox = 6,
                         FolderCalendar = 9, FolderContacts = 10, FolderJournal = 11, FolderNotes = 12,
                         FolderTasks = 13, FolderDrafts = 16;

    ~NameSpace();

    QString type() const { return QStringLiteral("MAPI"); }
    // One root folder per attached store: the mailbox first, then in the order of attaching.
    std::shared_ptr<Folders> folders();
    std::shared_ptr<Folder> getDefaultFolder(int folderType);
    // Attaches a store file; a missing file is created as a new, empty store. Attaching a file
    // the session already holds adds nothing. A file that is not a store, or is damaged, throws
    // Error and is left untouched.
    void addStore(const QString& path);
    // Removes the store whose root folder is given from the session and the profile; the file
    // stays. The mailbox cannot be removed.
    void removeStore(const std::shared_ptr<Folder>& rootFolder);
    // The root folder of the attached store whose file lies at the path (the same file however the
    // path is written: relative, with "." or doubled separators), the mailbox included; nullptr
    // when the session holds no store of that file. A store is known by its file, never by its
    // place among the top-level folders.
    std::shared_ptr<Folder> storeFolder(const QString& path);
    // The item of that entry identifier in the store of that store identifier (any attached
    // store when storeID is empty); throws Error when there is none.
    std::shared_ptr<Item> getItemFromID(const QString& entryID, const QString& storeID = {});
    // The items of those entry identifiers in the store of that store identifier (any attached
    // store when storeID is empty), read at once and whole (user properties and attachments too),
    // in no particular order; one that is not there is left out.
    QList<std::shared_ptr<Item>> getItemsFromIDs(const QStringList& entryIDs, const QString& storeID = {});
    // Modal folder picker; nullptr when cancelled.
    std::shared_ptr<Folder> pickFolder();
    // Why the store of the profile whose file lies at the path is not in the session: the failure
    // met when the session last tried to open it (busy, unreadable, not a store), or none when
    // the session holds it or the profile does not list it. Asking looks at the profile's stores
    // again without waiting for a held file's lock.
    std::optional<Error> attachFailure(const QString& path);
    // Whether some session, in any process, holds the store file open.
    static bool isStoreInUse(const QString& path);

    // Internal.
    static std::shared_ptr<NameSpace> open(const std::weak_ptr<Application>& application);
    // Closes every store of the session, for all their holders (the application quits).
    void close();
    // Lets go of the session's stores; each closes when nothing else holds it (the session is
    // released).
    void release();
    QList<std::shared_ptr<Store>> stores();

private:
    NameSpace() = default;
    // Which listed stores a look needs, and so waits a moment for when another program holds
    // them locked: every one (a listing), the one at an absolute path, or none.
    struct Wanted
    {
        static Wanted all() { return { true, {} }; }
        static Wanted only(const QString& path) { return { false, path }; }
        static Wanted none() { return { false, {} }; }
        bool wants(const QString& path) const { return every || path == store; }
        bool every;
        QString store;
    };
    void sync(const Wanted& wanted);
    void checkOpen() const;
    void ensureMailboxFolders(Store& mailbox);
    QString profileConnection() const { return m_profileConnection; }

    std::weak_ptr<Application> m_application;
    std::shared_ptr<Store> m_mailbox;
    QList<std::shared_ptr<Store>> m_stores; // attached stores besides the mailbox, in profile order
    QHash<QString, Error> m_unopened; // stores of the profile that could not be opened, by path
    QString m_profileConnection;
    std::unique_ptr<QSqlQuery> m_storeList; // the profile's list of stores, prepared once
    bool m_open = false;
};

} // namespace qv::outlook
