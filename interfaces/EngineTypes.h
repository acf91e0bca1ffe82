#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QVariant>

// The engine's shared vocabulary: the enumerations and records that its classes use among
// themselves and that the control panel uses when it calls the engine or handles its events.
// Enumerations travel as 32-bit integers; records as qv::Record values named after their type,
// with their fields in declaration order.
namespace qv {

enum class osStates : qint32 {
    osUnInitialized = 0,
    osUnloaded = 1,
    osWasRunning = 2,
    osUnConfigured = 3,
    osStopped = 4,
    osRunning = 5,
    osProcessing = 6,
};

enum class osEvents : qint32 {
    osRun = 0,
    osStop = 1,
    osExternalShutdownRequested = 2,
    osShutdownConfirmed = 3,
    osClearConfig = 4,
    osConfigSet = 5,
    osActivity = 6,
    osComplete = 7,
    osLoad = 8,
    osCancelRequested = 9,
    osCancelConfirmed = 10,
};

enum class osPollEvents : qint32 {
    slTimerOutlookRunFocusLost = 0,
    slTimerOutlookRunInFocus = 1,
    slTimerOutlookNotRunning = 2,
    slOutlookStart = 3,
    slOutlookStop = 4,
};

// Bit flags: which tasks of an agent are due.
namespace osAgentTasks {
constexpr qint32 osRunFile = 1;
constexpr qint32 osRunImport = 2;
constexpr qint32 osRunPurge = 4;
} // namespace osAgentTasks

enum class osCompareItemResults : qint32 {
    osEquivalent = 0,
    osFileMoreRecent = 1,
    osFileOutOfDate = 2,
    osError = 3,
};

enum class osBackupPolicy : qint32 {
    BPAlways = 0,
    BPCheckStore = 1,
    BPCheckHistory = 2,
};

enum class osBackupStatus : qint32 {
    osNotPossible = 0,
    osNeedsBackup = 1,
    osBackedUp = 2,
};

// Bit flags: why no backup can be made now; 0 means one can.
namespace SLBackupStatus {
constexpr qint32 BSOutlookRunning = 1;
constexpr qint32 BSNoBackupFolder = 2;
constexpr qint32 BSFilingData = 4;
} // namespace SLBackupStatus

enum class SLNotifyType : qint32 {
    NTPurgeWarning = 0,
};

// Any answer but PRDontContinue lets a purge go ahead.
enum class slPurgeNotifyResult : qint32 {
    PRContinue = 0,
    PRDontContinue = 1,
};

enum class slPurgeNotify : qint32 {
    PNAsk = 0,
    PNDontAsk = 1,
    PNDontPurge = 2,
};

enum class osProcessingEvents : qint32 {
    osProcessingStarted = 0,
    osAgentStarted = 1,
    osAgentComplete = 2,
    osFilingStarted = 3,
    osFolderStarted = 4,
    osFolderComplete = 5,
    osItemStarted = 6,
    osItemComplete = 7,
    osImportingStarted = 8,
    osImportingComplete = 9,
    osProcessingComplete = 10,
    osBackupStarted = 11,
    osFilingComplete = 12,
    osBackupComplete = 13,
    osPurgingStarted = 14,
    osPurgingComplete = 15,
    osProcessingStopped = 16,
    osStoreStarted = 17,
    osStoreComplete = 18,
    osFileStarted = 19,
    osFileComplete = 20,
    osProcessingError = 21,
};

enum class osStatusEvents : qint32 {
    osStowletStart = 0,
    osStowletStop = 1,
    osActivityStarted = 2,
    osActivityComplete = 3,
    osAbortRequested = 4,
    osAbortConfirmed = 5,
    osShutdownNow = 6,
};

enum class SBBackupEvent : qint32 {
    BEStart = 0,
    BEComplete = 1,
    BEFileStart = 2,
    BEFileComplete = 3,
    BEError = 4,
    BEProgress = 5,
    BECancel = 6,
};

enum class SBBackupError : qint32 {
    BENone = 0,
    BENoSourceFile = 1,
    BECantReadSourceFile = 2,
    BECantAccessBackupFolder = 3,
    BECantOverwriteDestinationFolder = 4,
};

enum class SLBackupEvent : qint32 {
    SLBackupDue = 0,
    SLBackupComplete = 1,
};

// An enumeration value as it travels: a 32-bit integer.
template<typename Enum> QVariant enumVariant(Enum value)
{
    return QVariant::fromValue(qint32(value));
}

// The details of a purge warning. Each process has its own session over the same stores, so the
// folder travels as its full folder path. AgentIndex is the agent's key in History.Agents: names
// may repeat, so a client finds the agent by index and checks the name against it. It comes last,
// so that the first four fields keep their places.
struct PurgeNotifyDetails
{
    qint32 ItemCount = 0;
    QString ItemType;
    QString Folder;
    QString AgentName;
    qint16 AgentIndex = 0;

    QVariant toVariant() const;
    // False when the value is no PurgeNotifyDetails record.
    static bool fromVariant(const QVariant& value, PurgeNotifyDetails& out);
};

struct SearchItem
{
    AutomationDate ReceivedTime;
    QString Subject;
    QString EntryID;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, SearchItem& out);
};

struct ImportEntry
{
    qint16 Index = 0;
    QString FolderPath;
    bool SubFolders = false;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, ImportEntry& out);
};

struct ItemTypeCount
{
    qint32 Count = 0;
    QString TypeName;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, ItemTypeCount& out);
};

struct RowDetails
{
    qint16 Index = 0;
    QString Name;
    QString Value;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, RowDetails& out);
};

struct Counter
{
    QString Name;
    qint32 Value = 0;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, Counter& out);
};

struct BackupEntry
{
    QString SourceFile;
    QString DestinationFolder;

    QVariant toVariant() const;
    static bool fromVariant(const QVariant& value, BackupEntry& out);
};

} // namespace qv
