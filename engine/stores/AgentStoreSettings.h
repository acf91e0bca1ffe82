#pragma once

#include "interfaces/ConfigSection.h"

#include <QString>
#include <functional>

namespace qv {

// An agent store's configuration: its key (the period's key, ".AgentStores." and its number), its
// FolderName, the folder's name before its agent was renamed, and the records
// of its dated stores in its "Stores" list.
class AgentStoreSettings
{
public:
    // The trap under which the agent store logs (component "Stowlet", module "AgentStore").
    explicit AgentStoreSettings(ErrorTrap trap);

    const ErrorTrap& trap() const { return m_section.trap(); }
    const QString& key() const { return m_section.key(); }
    void setKey(const QString& key) { m_section.setKey(key); }

    QString folderName() const;
    void setFolderName(const QString& name) const;
    // PreviousFolderName: the folder's name before its agent was renamed, until the folder is
    // renamed too (empty when none). Read and dropped without a trap.
    QString previousFolderName() const;
    void dropPreviousFolderName() const;

    // Makes the entry and its "Stores" list when missing, then hands the key of each complete
    // store record to `load`, in stored order; a record that a creation stopped before completing
    // names no store and is removed (logged under "MyRoot"). A failure of `load` ends the walk.
    void forEachStoreRecord(const std::function<void(const QString& storeKey)>& load) const;
    // The key of the record of the store of that number.
    QString storeRecordKey(qint32 number) const;
    // The highest number among the records of the "Stores" list (0 when none).
    qint32 highestStoreRecord() const;
    // Removes the record of a store whose creation failed, when it is there.
    void removeStoreRecord(const QString& storeKey) const;

private:
    ConfigSection m_section;
};

} // namespace qv
