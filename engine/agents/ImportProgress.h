#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QSet>
#include <QString>

namespace qv {

// What an import had already imported: the folders imported to the end and the items imported
// from the others. It is kept in the import's own entry as the import goes, each item recorded once
// the store commit that holds its copy succeeded, so that an import that stopped early (aborted, a
// folder that failed, the engine killed) passes over them when due again instead of archiving them
// twice; it goes with the entry when the import completes.
class ImportProgress
{
public:
    ImportProgress() = default;
    // The progress kept in the import entry (none is a fresh start).
    explicit ImportProgress(ConfigEntryRef importEntry);

    bool folderDone(const QString& folderPath) const
    {
        return m_folders.contains(folderPath) || m_pendingFolders.contains(folderPath);
    }
    bool itemDone(const QString& entryID) const
    {
        return m_items.contains(entryID) || m_pendingItems.contains(entryID);
    }
    // Taken into the store's pending writes: recorded by the next successful commit.
    void markItem(const QString& entryID);
    void markFolder(const QString& folderPath);
    // After a store commit: what it held is recorded and written into the import entry, or, when
    // it failed (its writes rolled back), forgotten, so that it is imported again.
    void committed(bool succeeded);
    // Writes what changed into the import entry.
    void save();

    static inline const QString foldersKey = QStringLiteral("ImportedFolders");
    static inline const QString itemsKey = QStringLiteral("ImportedItems");

private:
    ConfigEntryRef m_entry;
    QSet<QString> m_folders;
    QSet<QString> m_items;
    QSet<QString> m_pendingFolders;
    QSet<QString> m_pendingItems;
    // What the entry holds, as written.
    QString m_savedFolders;
    QString m_savedItems;
    bool m_changed = false;
    bool m_saving = false;
};

} // namespace qv
