#pragma once

#include "interfaces/ConfigSection.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// The configuration of one dated store: its entry MyRoot (the agent store's key, ".Stores." and the
// store's number) and the keys below it, read at every access: the span FirstEntry to LastEntry
// (both ends included), the folder-name template FolderFormat, the
// watermark and the last counted number of items. The trapped reads and writes log under the
// store's module and the key's name.
class StoreSettings
{
public:
    // The module the store's failures are logged under.
    static inline const QString module = QStringLiteral("Store");

    StoreSettings();

    const QString& myRoot() const { return m_myRoot; }
    // Makes the store's entry when missing; keeps the key only when the entry could be had.
    void setMyRoot(const QString& key);
    // The number at the end of MyRoot; 0 (logged) without one.
    qint16 index() const;

    QString folderFormat() const;
    // The template as stored, and storing one, without the trap: they throw the configuration's
    // failure.
    QString storedFolderFormat() const;
    void storeFolderFormat(const QString& format) const;
    AutomationDate firstEntry() const;
    void setFirstEntry(AutomationDate value);
    AutomationDate lastEntry() const;
    void setLastEntry(AutomationDate value);
    AutomationDate fileWatermark() const;
    // Without the trap: they throw the configuration's failure.
    void writeFileWatermark(AutomationDate value) const;
    void writeItemsCount(qint32 count) const;

private:
    ConfigSection m_section;
    QString m_myRoot;
};

} // namespace qv
