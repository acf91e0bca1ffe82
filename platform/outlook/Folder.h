#pragma once

#include <QMap>
#include <QString>

#include <memory>

namespace qv::outlook {

class Folders;
class Items;
class Store;

// A folder of a store. A store's root folder is its top-level folder in the session; its name
// is the store's display name, kept in the store file. Properties are read from the store on
// each call, so a change made by another process shows at once.
class Folder : public std::enable_shared_from_this<Folder>
{
public:
    // Item kinds a folder holds by default (DefaultItemType).
    static constexpr int MailItems = 0, AppointmentItems = 1, ContactItems = 2, TaskItems = 3, JournalItems = 4,
                         NoteItems = 5, PostItems = 6, DistListItems = 7;

    static std::shared_ptr<Folder> create(const std::shared_ptr<Store>& store, qint64 folderId);

    QString name() const;
    void setName(const QString& name);
    // The folder's identifier, unique and stable; it is also what identifies a folder when two
    // folder references are compared.
    QString entryID() const;
    QString storeID() const;
    // The absolute path of the file of the folder's store.
    QString storeFilePath() const;
    int defaultItemType() const;
    // "\\<store display name>\<folder>\<sub-folder>".
    QString folderPath() const;
    std::shared_ptr<Folders> folders();
    std::shared_ptr<Items> items();
    // The user properties defined as fields of the folder (UserProperties::add with
    // addToFolderFields), by name, with their kind (UserProperties::Text or Number).
    QMap<QString, int> userFields() const;
    // The parent folder; nullptr for a store's root folder.
    std::shared_ptr<Folder> parent() const;

    std::shared_ptr<Store> store() const { return m_store; }

    // Test hook: setName() on the folders of the store kept in that file throws Error before it
    // changes anything, as for a store that refuses the change, until the refusals are cleared.
    static void refuseRenameIn(const QString& storeFilePath);
    static void clearRenameRefusals();
    qint64 folderId() const { return m_folderId; }

private:
    Folder(const std::shared_ptr<Store>& store, qint64 folderId);
    QVariant column(const char* name) const;

    std::shared_ptr<Store> m_store;
    qint64 m_folderId = 0;
};

} // namespace qv::outlook
