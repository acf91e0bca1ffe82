/*
 * Drives a file copy queue in the engine process by member name, turning the numbers it answers
 * into SBBackupEvent and SBBackupError. Add fills the queue and Run starts the copying; Running,
 * RunSucceeded and FileOutcomes then tell how it went.
 */
#include "interfaces/BackupServerRef.h"

#include "interfaces/EngineClient.h"

namespace qv {

BackupServerRef BackupServerRef::create()
{
    return BackupServerRef(
        ObjectHandle::create(QString::fromLatin1(EngineClient::serverProgram), QStringLiteral("BackupServer")));
}

bool BackupServerRef::WorkToDo() const
{
    return m_handle.get(QStringLiteral("WorkToDo")).toBool();
}

bool BackupServerRef::RunSucceeded() const
{
    return m_handle.get(QStringLiteral("RunSucceeded")).toBool();
}

bool BackupServerRef::Running() const
{
    return m_handle.get(QStringLiteral("Running")).toBool();
}

QList<BackupFileOutcome> BackupServerRef::FileOutcomes() const
{
    QList<BackupFileOutcome> outcomes;
    // Each outcome crosses as a list of its own: source file, event number, description.
    for (const QVariant& outcome : m_handle.call(QStringLiteral("FileOutcomes")).toList()) {
        const QVariantList fields = outcome.toList();
        // An entry with fewer than three fields is skipped; further fields are ignored.
        if (fields.size() >= 3)
            outcomes.append({ fields.at(0).toString(), SBBackupEvent(fields.at(1).toInt()), fields.at(2).toString() });
    }
    return outcomes;
}

void BackupServerRef::Run() const
{
    // An ordinary call is enough here, since the copying follows after it returns.
    m_handle.call(QStringLiteral("Run"));
}

SBBackupError BackupServerRef::Add(const QString& sourceFile, const QString& destinationFolder) const
{
    return SBBackupError(m_handle.call(QStringLiteral("Add"), { sourceFile, destinationFolder }).toInt());
}

SBBackupError BackupServerRef::ValidateDestination(const QString& folder) const
{
    return SBBackupError(m_handle.call(QStringLiteral("ValidateDestination"), { folder }).toInt());
}

SBBackupError BackupServerRef::ValidateSource(const QString& file) const
{
    return SBBackupError(m_handle.call(QStringLiteral("ValidateSource"), { file }).toInt());
}

} // namespace qv
