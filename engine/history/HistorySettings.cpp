/*
 * Reads and writes the history's settings in the configuration, keeping no copies of their values
 * in the code here. Most accessors go through m_section, which joins the history's key with a
 * setting's name; a few go to the configuration root with a key built by m_section.keyOf. The
 * section starts with an empty key and the EmptyKey::Fails mode, so the history's key has to be
 * set before settings are used. Folder paths are checked before they are stored, and
 * pinArchiveZone settles the zone in which the archive's dates are read.
 */
#include "engine/history/HistorySettings.h"

#include "archiveutils/ArchiveUtils.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/HistorySettingKeys.h"
#include "interfaces/SettingVariant.h"
#include "platform/automation/AutomationError.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/LocalTime.h"

#include <QTimeZone>

namespace qv {

namespace {
    // Also handed to the section in the constructor, so failures trapped there and here are logged
    // under the same component and module.
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("History"));

    // The history's settings, as the engine and its clients declare them.
    const auto& s_name = HistorySettingKeys::name;
    const auto& s_periodUnits = HistorySettingKeys::periodUnits;
    const auto& s_periodCount = HistorySettingKeys::periodCount;
    const auto& s_periodFormat = HistorySettingKeys::periodFormat;
    const auto& s_storeFormat = HistorySettingKeys::storeFormat;
    const auto& s_periodReferenceDate = HistorySettingKeys::periodReferenceDate;
    const auto& s_storePath = HistorySettingKeys::storePath;
    const auto& s_backupPath = HistorySettingKeys::backupPath;
    const auto& s_backupEveryUnits = HistorySettingKeys::backupEveryUnits;
    const auto& s_backupEveryCount = HistorySettingKeys::backupEveryCount;
    // The default is the time of the read that makes the key (see nextBackup()).
    const auto& s_nextBackup = HistorySettingKeys::nextBackup;
    const auto& s_backupPolicy = HistorySettingKeys::backupPolicy;
    const auto& s_backupRecorded = HistorySettingKeys::backupRecorded;
    const auto& s_backupUnattended = HistorySettingKeys::backupUnattended;
    const auto& s_timeZone = HistorySettingKeys::timeZone;
} // namespace

HistorySettings::HistorySettings()
    : m_section(s_trap, QString(), ConfigSection::EmptyKey::Fails)
{
}

// Ties the archive to the zone it was first loaded in. With nothing stored and a machine in
// Europe/Paris, that zone is stored and pinned; if the archive is later opened on a machine in
// America/New_York, Europe/Paris stays stored and is pinned again, so the archive's dates do not
// shift with the machine.
void HistorySettings::pinArchiveZone()
{
    // Failures and both notices below are logged under "MyRoot", not under this function's own
    // name.
    s_trap.run("MyRoot", [&] {
        const QString machine = QString::fromUtf8(LocalTime::machineZone());
        QString archive = m_section.read(s_timeZone);
        if (archive.isEmpty()) {
            // With neither a stored nor a machine zone there is nothing to pin; the setting stays
            // empty, so a later call can still fill it.
            if (machine.isEmpty())
                return;
            m_section.write(s_timeZone, machine);
            archive = machine;
        }
        // Must come before the pin: an identifier that QTimeZone does not know is never handed to
        // LocalTime. The stored value is left alone, so a machine that knows the zone still uses
        // it.
        if (!QTimeZone(archive.toUtf8()).isValid()) {
            s_trap.log("MyRoot",
                QStringLiteral(
                    "Archive time zone %1 is unknown on this machine: dates are read in the machine's zone %2")
                    .arg(archive, machine));
            return;
        }
        // Only a notice, with no return: the archive's zone is pinned below whether or not it
        // matches. On the call that first stores the zone the two are equal and nothing is logged.
        if (archive != machine)
            s_trap.log("MyRoot",
                QStringLiteral("Archive time zone %1 differs from the machine's zone %2: the archive's dates are "
                               "read in %1")
                    .arg(archive, machine));
        LocalTime::pinZone(archive.toUtf8());
    });
}

QString HistorySettings::name()
{
    return m_section.get(s_name);
}

// Written through the configuration root, as the store format is, where the other plain setters
// use the section's own set.
void HistorySettings::setName(const QString& value)
{
    setThroughRoot(s_name.name(), value);
}

void HistorySettings::setThroughRoot(const char* name, const QString& value)
{
    // The configuration store makes the key and logs its own failure.
    s_trap.run(name, [&] { ConfigClient::root().SetContent(value, m_section.keyOf(name)); });
}

// ---- Period settings ----

QString HistorySettings::periodUnits()
{
    return m_section.get(s_periodUnits);
}

// Units and count are stored by separate calls, so a change of both is complete only after the
// second one.
void HistorySettings::setPeriodUnits(const QString& value)
{
    m_section.set(s_periodUnits, value);
}

qint16 HistorySettings::periodCount()
{
    return m_section.get(s_periodCount);
}

void HistorySettings::setPeriodCount(qint16 value)
{
    m_section.set(s_periodCount, value);
}

AutomationDate HistorySettings::periodReferenceDate()
{
    return m_section.get(s_periodReferenceDate);
}

void HistorySettings::setPeriodReferenceDate(AutomationDate value)
{
    m_section.set(s_periodReferenceDate, value);
}

// Never hands out an empty template: an empty stored value is replaced by the default in the
// configuration as well as in the result. The result starts as the default, so a read that fails
// inside the trap still gives a usable template.
QString HistorySettings::periodFormat()
{
    QString format = defaultPeriodFormat;
    s_trap.run(s_periodFormat.name(), [&] {
        const QString stored = m_section.read(s_periodFormat);
        if (stored.isEmpty())
            m_section.write(s_periodFormat, defaultPeriodFormat);
        else
            format = stored;
    });
    return format;
}

// Unlike periodFormat(), this has no trap and no repair: a failure reaches the caller, and an
// entry that exists but is empty comes back as empty text. That suits a caller that needs the
// exact stored value, for instance to put it back.
QString HistorySettings::storedPeriodFormat()
{
    // A missing key is made holding the default template, which is then the stored one.
    const ConfigEntryRef key = ConfigClient::root().Entry(
        m_section.keyOf(s_periodFormat.name()), true, QStringLiteral("String"), defaultPeriodFormat);
    // Tested before use, so a missing entry is raised as an error and not mistaken for an empty
    // template.
    if (!key)
        throw AutomationError::objectNotSet();
    return SettingVariant::toText(key.GetContent());
}

// No trap here either, so anything SetContent throws goes on to the caller, which can then undo a
// half-made change.
void HistorySettings::writePeriodFormat(const QString& value)
{
    ConfigClient::root().SetContent(value, m_section.keyOf(s_periodFormat.name()));
}

// ---- The archive folder ----

QString HistorySettings::storePath() const
{
    return m_section.get(s_storePath);
}

// The backup path goes along as the other folder, and setBackupPath passes the store path in turn,
// so the two are compared whichever of them is set last.
FolderRefusal HistorySettings::setStorePath(const QString& value)
{
    return setFolderPath(s_storePath, FolderRefusal::Folder::Store, value, s_backupPath);
}

// Shared by both folder setters. The refusal is declared outside the trapped block so that the
// caller receives it as well as the log.
FolderRefusal HistorySettings::setFolderPath(const ConfigSetting<QString>& setting, FolderRefusal::Folder folder,
    const QString& value, const ConfigSetting<QString>& otherFolder)
{
    FolderRefusal refusal;
    s_trap.run(setting.name(), [&] {
        // A folder that can never hold the files is refused where it is typed; the stored one stays.
        // So is one that would make the backup folder the store folder: each backup copy would take
        // the place of the live store it copies.
        refusal = FolderRefusal::of(folder, value, m_section.get(otherFolder));
        if (refusal) {
            s_trap.log(setting.name(), refusal.logText(value));
            return;
        }
        // Reached only when there is no refusal, so a refused path never overwrites the stored
        // one.
        m_section.write(setting, value);
    });
    return refusal;
}

QString HistorySettings::storeFormat()
{
    return m_section.get(s_storeFormat);
}

void HistorySettings::setStoreFormat(const QString& value)
{
    setThroughRoot(s_storeFormat.name(), value);
}

// ---- Backup settings ----

QString HistorySettings::backupPath()
{
    return m_section.get(s_backupPath);
}

FolderRefusal HistorySettings::setBackupPath(const QString& value)
{
    return setFolderPath(s_backupPath, FolderRefusal::Folder::Backup, value, s_storePath);
}

QString HistorySettings::backupEveryUnits()
{
    return m_section.get(s_backupEveryUnits);
}

void HistorySettings::setBackupEveryUnits(const QString& value)
{
    m_section.set(s_backupEveryUnits, value);
}

qint32 HistorySettings::backupEveryCount()
{
    return m_section.get(s_backupEveryCount);
}

void HistorySettings::setBackupEveryCount(qint32 value)
{
    m_section.set(s_backupEveryCount, value);
}

// The first read stores its own time and later reads return that one: first read at 10:00, a read
// at 11:00 still gives 10:00. The default is therefore built on each call and not fixed in the
// setting's declaration. A failed read gives an empty AutomationDate.
AutomationDate HistorySettings::nextBackup()
{
    return s_trap.value(s_nextBackup.name(), AutomationDate {}, [&] {
        const QVariant now = QVariant::fromValue(AutomationDateTime::now());
        return s_nextBackup.convert(m_section.entry(s_nextBackup.name(), s_nextBackup.contentType(), now).GetContent());
    });
}

void HistorySettings::setNextBackup(AutomationDate value)
{
    m_section.set(s_nextBackup, value);
}

qint32 HistorySettings::backupPolicy()
{
    return m_section.get(s_backupPolicy);
}

void HistorySettings::setBackupPolicy(qint32 value)
{
    m_section.set(s_backupPolicy, value);
}

AutomationDate HistorySettings::backupRecorded()
{
    return m_section.get(s_backupRecorded);
}

// Uses write with no trap around it, where the neighbouring setters use set.
void HistorySettings::writeBackupRecorded(AutomationDate value)
{
    m_section.write(s_backupRecorded, value);
}

bool HistorySettings::backupUnattended()
{
    return m_section.get(s_backupUnattended);
}

void HistorySettings::setBackupUnattended(bool value)
{
    m_section.set(s_backupUnattended, value);
}

} // namespace qv
