/*
 * Reads and writes one period's configuration entries, all of them below a single key that starts
 * empty, so the key has to be set before the rest is of use. A table of settings gives each entry
 * its name, content type, default and what happens when it is missing, and the plain getters and
 * setters hand these to the section. Other members go to the configuration root themselves, where
 * a read must not make an entry or a write must not replace one. The folder name and the file name
 * are derived from the first and last entry dates, so those belong in place before either name is
 * asked for.
 */
#include "engine/periods/PeriodSettings.h"

#include "archiveutils/FolderNameTemplate.h"
#include "engine/core/ModelKey.h"
#include "engine/periods/PeriodFileName.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("Period"));

    // The entries below the period's key that the engine reads. Every one is made by its first
    // read; a new date key holds the Integer 0 until a date is stored, a key made without content
    // type or default holds Empty.
    const ConfigSetting<AutomationDate> s_firstEntry { "FirstEntry", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_lastEntry { "LastEntry", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    const ConfigSetting<AutomationDate> s_backupRecorded { "BackupRecorded", "Date", qint16(0), MissingKey::Create,
        &SettingVariant::toDate };
    // The change counter of the store file's last recorded backup copy, as decimal text; missing
    // or empty when unknown. Read only, never made by a read.
    const ConfigSetting<QString> s_backupChangeCounter { "BackupChangeCounter", "String", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    // The identities of the store file and of its copy at the last recorded backup; missing or empty
    // when unknown. Read only, never made by a read.
    const ConfigSetting<QString> s_backupStoreIdentity { "BackupStoreIdentity", "String", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    const ConfigSetting<QString> s_backupCopyIdentity { "BackupCopyIdentity", "String", QVariant(), MissingKey::Leave,
        &SettingVariant::toText };
    // The default is true, so a period with nothing recorded counts as connected.
    const ConfigSetting<bool> s_connected { "Connected", "Boolean", true, MissingKey::Create,
        &SettingVariant::toBoolean };
    const ConfigSetting<QString> s_folderFormat { "FolderFormat", "", QVariant(), MissingKey::Create,
        &SettingVariant::toText };
    const ConfigSetting<QString> s_fileName { "FileName", "String", QVariant(), MissingKey::Create,
        &SettingVariant::toText };

    // Shared by agentStoreList and agentStoreKey, so that the list one makes is the list the
    // other's key points into.
    const QString s_agentStores = QStringLiteral("AgentStores");
} // namespace

PeriodSettings::PeriodSettings()
    : m_section(s_trap, QString())
{
}

// The number is read out of the key and not stored apart, so it follows a renumbering by itself; 0
// when that fails.
qint16 PeriodSettings::index() const
{
    return s_trap.value("Index", qint16(0), [&] { return ModelKey::indexOfReference(key()); });
}

// Returns the entry only when the key really changed. An empty reference means either that the new
// name was refused, with the old key kept, or that the number was the same already; in both cases
// nothing needs loading again.
ConfigEntryRef PeriodSettings::renumber(qint16 number)
{
    const ConfigEntryRef entry = ConfigClient::root().Entry(key());
    if (!entry)
        throw AutomationError::objectNotSet();
    if (!entry.SetName(QString::number(number), false))
        return ConfigEntryRef();
    // Compared before setKey, since afterwards both sides would be equal and no renaming would
    // ever be reported.
    const bool renamed = key() != entry.SubReference();
    setKey(entry.SubReference());
    return renamed ? entry : ConfigEntryRef();
}

ConfigEntryRef PeriodSettings::agentStoreList() const
{
    const ConfigEntryRef entry = ConfigClient::root().Entry(key(), true);
    return entry ? entry.Entry(s_agentStores, true) : ConfigEntryRef();
}

// For a period key K and number 2 this gives K.AgentStores.2. It only builds the text; nothing is
// looked up.
QString PeriodSettings::agentStoreKey(qint32 number) const
{
    return key() + QLatin1Char('.') + s_agentStores + QLatin1Char('.') + QString::number(number);
}

// Looked up without the create flag, so that testing whether a number is free does not take it.
bool PeriodSettings::holdsAgentStore(qint32 number) const
{
    return bool(ConfigClient::root().Entry(agentStoreKey(number)));
}

AutomationDate PeriodSettings::firstEntry() const
{
    return m_section.get(s_firstEntry);
}

void PeriodSettings::setFirstEntry(AutomationDate value)
{
    m_section.set(s_firstEntry, value);
}

AutomationDate PeriodSettings::lastEntry() const
{
    return m_section.get(s_lastEntry);
}

void PeriodSettings::setLastEntry(AutomationDate value)
{
    m_section.set(s_lastEntry, value);
}

AutomationDate PeriodSettings::backupRecorded() const
{
    return m_section.get(s_backupRecorded);
}

void PeriodSettings::setBackupRecorded(AutomationDate value)
{
    m_section.set(s_backupRecorded, value);
}

PeriodSettings::BackupRecord PeriodSettings::backupRecord() const
{
    BackupRecord record;
    bool ok = false;
    const quint32 counter = m_section.get(s_backupChangeCounter).toUInt(&ok);
    // Empty or non-numeric text fails the conversion and leaves the counter unset, which keeps
    // "unknown" apart from a recorded 0.
    if (ok)
        record.changeCounter = counter;
    record.storeFile = m_section.get(s_backupStoreIdentity);
    record.copyFile = m_section.get(s_backupCopyIdentity);
    return record;
}

void PeriodSettings::setBackupRecord(const BackupRecord& record)
{
    // An unset counter is written as empty text, replacing an older one, and backupRecord reads it
    // back as unknown.
    m_section.set(s_backupChangeCounter, record.changeCounter ? QString::number(*record.changeCounter) : QString());
    m_section.set(s_backupStoreIdentity, record.storeFile);
    m_section.set(s_backupCopyIdentity, record.copyFile);
}

bool PeriodSettings::connected() const
{
    return m_section.get(s_connected);
}

void PeriodSettings::setConnected(bool value)
{
    m_section.set(s_connected, value);
}

QString PeriodSettings::folderFormat() const
{
    return m_section.get(s_folderFormat);
}

// Stores the format only while none is recorded, so the first one stays; replaceFolderFormat is
// the way to overwrite it.
void PeriodSettings::setFolderFormat(const QString& format)
{
    s_trap.run(s_folderFormat.name(), [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_section.keyOf(s_folderFormat.name()));
        if (entry && !SettingVariant::toText(entry.GetContent()).isEmpty())
            return;
        m_section.write(s_folderFormat, format);
    });
}

QString PeriodSettings::storedFolderFormat() const
{
    return SettingVariant::toText(m_section.entry(s_folderFormat.name()).GetContent());
}

void PeriodSettings::replaceFolderFormat(const QString& format)
{
    m_section.entry(s_folderFormat.name()).SetContent(format);
}

// Worked out anew on each call, so it follows later changes to the dates or the format.
QString PeriodSettings::folderName()
{
    return s_trap.value("FolderName", QString(),
        [&] { return FolderNameTemplate::CreateFolderName(firstEntry(), lastEntry(), folderFormat()); });
}

// The current time goes into the name as well, so two calls need not agree. The result is not
// stored here; fileName does that.
QString PeriodSettings::makeFileName()
{
    return s_trap.value("MakeFileName", QString(),
        [&] { return PeriodFileName::make(firstEntry(), lastEntry(), AutomationDateTime::now()); });
}

// The first call makes and stores a name; later calls return the stored one, even if the dates
// have changed since.
QString PeriodSettings::fileName()
{
    return s_trap.value(s_fileName.name(), QString(), [&] {
        const ConfigEntryRef entry = m_section.entry(s_fileName.name(), s_fileName.contentType());
        // A failed makeFileName gives empty text, so the entry stays empty and the next call tries
        // again.
        if (SettingVariant::toText(entry.GetContent()).isEmpty())
            entry.SetContent(makeFileName());
        return SettingVariant::toText(entry.GetContent());
    });
}

// Unlike fileName, this makes neither a name nor an entry: a missing entry reads as empty text.
QString PeriodSettings::storedFileName() const
{
    return s_trap.value(s_fileName.name(), QString(), [&] {
        const ConfigEntryRef entry = ConfigClient::root().Entry(m_section.keyOf(s_fileName.name()));
        return entry ? SettingVariant::toText(entry.GetContent()) : QString();
    });
}

// Replaces whatever is stored. Setting empty text makes the next fileName call produce a new name.
void PeriodSettings::setFileName(const QString& name)
{
    s_trap.run(s_fileName.name(), [&] { ConfigClient::root().SetContent(name, m_section.keyOf(s_fileName.name())); });
}

ConfigEntryRef PeriodSettings::fileNameEntry() const
{
    return m_section.entry(s_fileName.name(), s_fileName.contentType(), QString());
}

} // namespace qv
