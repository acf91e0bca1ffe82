#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "interfaces/ConfigSection.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <optional>

namespace qv {

// A period's settings in the configuration tree, below its key (the history's key, ".Periods." and
// the period's number): its span, folder-name template, store file name, connection and backup
// record, and the list of its agent stores. Every value is read and written in the tree at every
// access. Each read and write traps its own failure
// (module "Period", the setting's name) and then gives the empty value.
class PeriodSettings
{
public:
    PeriodSettings();

    const QString& key() const { return m_section.key(); }
    void setKey(const QString& key) { m_section.setKey(key); }

    // The number at the end of the key; 0 (logged) when it has none.
    qint16 index() const;
    // Renames the period's entry to the number and takes the new key: the entry when the key
    // changed, else a null entry. A number a sibling already has is refused and changes nothing.
    // Throws when the entry is gone.
    ConfigEntryRef renumber(qint16 number);
    // The list of the period's agent stores ("AgentStores"), made with the period's entry when
    // either is missing; a null entry when the tree cannot make them.
    ConfigEntryRef agentStoreList() const;
    // The key of the agent store of that number, and whether the tree holds it.
    QString agentStoreKey(qint32 number) const;
    bool holdsAgentStore(qint32 number) const;

    AutomationDate firstEntry() const;
    void setFirstEntry(AutomationDate value);
    AutomationDate lastEntry() const;
    void setLastEntry(AutomationDate value);
    AutomationDate backupRecorded() const;
    void setBackupRecorded(AutomationDate value);
    // What the last recorded backup copied: the store file's change counter as the copy holds it,
    // and which files the store file and its copy were then, each by its identity's text (see
    // outlook::FileIdentity). A part unknown is none or empty; a record of an earlier version holds
    // the counter alone.
    struct BackupRecord
    {
        std::optional<quint32> changeCounter;
        QString storeFile;
        QString copyFile;
    };
    BackupRecord backupRecord() const;
    void setBackupRecord(const BackupRecord& record);
    bool connected() const;
    void setConnected(bool value);

    QString folderFormat() const;
    // Stores the format only while the period has none.
    void setFolderFormat(const QString& format);
    // The template as stored, and the template stored whatever it was; both throw.
    QString storedFolderFormat() const;
    void replaceFolderFormat(const QString& format);

    // The display name of the store's root folder, made from the dates and the folder format.
    QString folderName();

    // The store file's name, made and stored on the first read once both dates are set.
    QString fileName();
    // The raw content of the "FileName" key; empty text when there is none, and nothing made.
    QString storedFileName() const;
    // Stores the name (the configuration store makes the key and logs its own failure).
    void setFileName(const QString& name);
    // The "FileName" entry, made empty when missing; throws.
    ConfigEntryRef fileNameEntry() const;
    // A new file name for the span, or empty text while a date is the zero date.
    QString makeFileName();

private:
    ConfigSection m_section;
};

} // namespace qv
