/*
 * Forwards each member to the engine root by name: properties are read with get and written with
 * let, methods go through call, and work of unknown length goes through callForWork. Replies come
 * back as variants and are converted to the declared type here. No state is kept between calls, so
 * each read asks the engine again.
 */
#include "interfaces/StowletRef.h"

namespace qv {

void StowletRef::Begin() const
{
    handle().call(QStringLiteral("Begin"));
}

void StowletRef::Shutdown() const
{
    handle().call(QStringLiteral("Shutdown"));
}

bool StowletRef::Configured() const
{
    return handle().get(QStringLiteral("Configured")).toBool();
}

void StowletRef::SetConfigured(bool value) const
{
    handle().let(QStringLiteral("Configured"), value);
}

bool StowletRef::Run() const
{
    return handle().get(QStringLiteral("Run")).toBool();
}

void StowletRef::SetRun(bool value) const
{
    handle().let(QStringLiteral("Run"), value);
}

QString StowletRef::Logging() const
{
    return handle().get(QStringLiteral("Logging")).toString();
}

void StowletRef::SetLogging(const QString& level) const
{
    handle().let(QStringLiteral("Logging"), level);
}

qint16 StowletRef::MaxBackupConfigFiles() const
{
    // The reply is read as 32 bits and then cut to 16 with no range check: 70000 would come out as
    // 4464.
    return qint16(handle().get(QStringLiteral("MaxBackupConfigFiles")).toInt());
}

void StowletRef::SetMaxBackupConfigFiles(qint16 count) const
{
    // QVariant has no constructor for qint16, so a bare count would travel as a 32-bit int;
    // fromValue keeps it at 16 bits.
    handle().let(QStringLiteral("MaxBackupConfigFiles"), QVariant::fromValue(count));
}

bool StowletRef::Freeze() const
{
    return handle().get(QStringLiteral("Freeze")).toBool();
}

void StowletRef::SetFreeze(bool value) const
{
    handle().let(QStringLiteral("Freeze"), value);
}

bool StowletRef::BackupEnabled() const
{
    return handle().get(QStringLiteral("BackupEnabled")).toBool();
}

void StowletRef::SetBackupEnabled(bool value) const
{
    handle().let(QStringLiteral("BackupEnabled"), value);
}

bool StowletRef::FileDisabled() const
{
    return handle().get(QStringLiteral("FileDisabled")).toBool();
}

bool StowletRef::ImportDisabled() const
{
    return handle().get(QStringLiteral("ImportDisabled")).toBool();
}

bool StowletRef::PurgeDisabled() const
{
    return handle().get(QStringLiteral("PurgeDisabled")).toBool();
}

MonitorRef StowletRef::Monitor() const
{
    return MonitorRef(toHandle(handle().get(QStringLiteral("Monitor"))));
}

HistoryRef StowletRef::History() const
{
    // Reading this just to see whether a history exists will build one, as the engine makes it on
    // first use.
    return HistoryRef(toHandle(handle().get(QStringLiteral("History"))));
}

void StowletRef::FreeHistory() const
{
    handle().call(QStringLiteral("FreeHistory"));
}

bool StowletRef::ReleaseOutlook() const
{
    return handle().call(QStringLiteral("ReleaseOutlook")).toBool();
}

qint32 StowletRef::CountActiveManagedItems() const
{
    return handle().call(QStringLiteral("CountActiveManagedItems")).toInt();
}

// Failure can show in two ways: False from the engine, or an AutomationError when the call itself
// fails.
bool StowletRef::Recover(const QString& sourcePath, const QString& destinationPath, const QString& configFile) const
{
    // Copies the archive back: as long as it takes.
    return handle()
        .callForWork(QStringLiteral("Recover"), { sourcePath, destinationPath, configFile }, InvokeKind::Get)
        .toBool();
}

bool StowletRef::BackupTasks() const
{
    // A step of a backup: as long as it takes.
    return handle().callForWork(QStringLiteral("BackupTasks")).toBool();
}

qint32 StowletRef::QueryBackupPossible() const
{
    // The reply combines flags, so test single bits; only 0 can be compared as a whole.
    return handle().call(QStringLiteral("QueryBackupPossible")).toInt();
}

// The reply is compared as a number and not cast, so the caller gets one of two known values
// whatever the engine sends.
slPurgeNotifyResult StowletRef::Notify(SLNotifyType type, const QVariant& details) const
{
    // Type and details keep the order in which the Notify event hands them to its handler.
    QVariantList args { enumVariant(type), details };
    // Any answer but PRDontContinue lets a purge go ahead.
    // The question waits on a person: as long as it takes.
    return handle().callForWork(QStringLiteral("Notify"), args).toInt() == qint32(slPurgeNotifyResult::PRDontContinue)
        ? slPurgeNotifyResult::PRDontContinue
        : slPurgeNotifyResult::PRContinue;
}

} // namespace qv
