/*
 * Forwards each member by name to a backup object in the engine process and converts the answer.
 * create makes the object, SetFile or Backup binds it to a file, and the other members then tell
 * about that file or delete it. The binding lives in the engine's object; this side holds the
 * handle alone.
 */
#include "interfaces/BackupConfigFileRef.h"

#include "interfaces/EngineClient.h"

namespace qv {

BackupConfigFileRef BackupConfigFileRef::create()
{
    return BackupConfigFileRef(
        ObjectHandle::create(QString::fromLatin1(EngineClient::serverProgram), QStringLiteral("BackupConfigFile")));
}

bool BackupConfigFileRef::SetFile(const QString& filePath) const
{
    return m_handle.call(QStringLiteral("SetFile"), { filePath }).toBool();
}

QString BackupConfigFileRef::DisplayDate() const
{
    return m_handle.call(QStringLiteral("DisplayDate")).toString();
}

void BackupConfigFileRef::Delete() const
{
    m_handle.call(QStringLiteral("Delete"));
}

bool BackupConfigFileRef::Backup(const QString& filePath, const QString& folderPath) const
{
    // A step of a backup: as long as it takes.
    return m_handle.callForWork(QStringLiteral("Backup"), { filePath, folderPath }).toBool();
}

QString BackupConfigFileRef::FileDateFormat() const
{
    return m_handle.get(QStringLiteral("FileDateFormat")).toString();
}

QString BackupConfigFileRef::FileName() const
{
    return m_handle.get(QStringLiteral("FileName")).toString();
}

QString BackupConfigFileRef::ConfigName() const
{
    return m_handle.get(QStringLiteral("ConfigName")).toString();
}

qint16 BackupConfigFileRef::BackupConfigFileNameLength() const
{
    // The answer is read as an int and then narrowed, so the length must fit in 16 bits.
    return qint16(m_handle.get(QStringLiteral("BackupConfigFileNameLength")).toInt());
}

AutomationDate BackupConfigFileRef::FileDate() const
{
    // A variant that does not convert to AutomationDate gives a default-constructed one.
    return m_handle.get(QStringLiteral("FileDate")).value<AutomationDate>();
}

} // namespace qv
