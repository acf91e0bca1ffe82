#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QSet>
#include <QString>

namespace qv {

// What an import that stopped early (aborted, or a folder that failed) had already imported: the
// folders imported to the end and the items imported from the others. It is kept in the import's
// own entry, so that the import, due again, passes over them instead of archiving them twice, and
// it goes with the entry when the import completes.
class ImportProgress
{
public:
    ImportProgress() = default;
    // The progress kept in the import entry (none is a fresh start).
    explicit ImportProgress(ConfigEntryRef importEntry);

    bool folderDone(const QString& folderPath) const { return m_folders.contains(folderPath); }
    bool itemDone(const QString& entryID) const { return m_items.contains(entryID); }
    void markItem(const QString& entryID);
    void markFolder(const QString& folderPath);
    // Writes what changed into the import entry.
    void save();

    static inline const QString foldersKey = QStringLiteral("ImportedFolders");
    static inline const QString itemsKey = QStringLiteral("ImportedItems");

private:
    ConfigEntryRef m_entry;
    QSet<QString> m_folders;
    QSet<QString> m_items;
    bool m_changed = false;
};

} // namespace qv
