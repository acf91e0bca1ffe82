/*
 * Binds one object to a dated backup copy of the configuration file, working from the file's name.
 * SetFile is the only way in: it stores the name, has FileDate parse it against ConfigName, and
 * stores the path only if a date comes out. Backup ends in SetFile as well, so a fresh copy passes
 * the same test. Errors thrown inside a trap step stay there, and the method returns the value its
 * local held before.
 */
#include "engine/core/BackupConfigFile.h"

#include "platform/runtime/AutomationDateTime.h"
#include "platform/automation/AutomationError.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/runtime/DatePattern.h"
#include "engine/core/FileSteps.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {
    const ErrorTrap s_trap(QStringLiteral("Stowlet"), QStringLiteral("BackupConfogFile"));
} // namespace

BackupConfigFile::BackupConfigFile() = default;

bool BackupConfigFile::SetFile(const QString& pobjFile)
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("SetFile"));
    QString name;
    const bool named = trap.step([&] {
        name = QFileInfo(pobjFile).fileName();
        if (name.isEmpty())
            throw AutomationError::objectNotSet();
    });
    if (!named) {
        unbind();
        return false;
    }
    // FileDate reads m_fileName, so the name must be stored before the test. A default date means
    // no match, and also comes back when FileDate's own step fails, so either case unbinds the
    // object, dropping an earlier binding too.
    m_fileName = name;
    if (FileDate() == AutomationDate {}) {
        unbind();
        return false;
    }
    m_filePath = pobjFile;
    return true;
}

QString BackupConfigFile::DisplayDate()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("DisplayDate"));
    QString text;
    trap.step([&] {
        text = BackupFileName::displayDate(FileDate());
    });
    return text;
}

bool BackupConfigFile::Delete()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("Delete"));
    if (!m_filePath.isEmpty()) {
        const QString path = m_filePath;
        trap.step([&] { FileSteps::removeFile(path); });
        unbind();
    }
    return false;
}

bool BackupConfigFile::Backup(const QString& pobjFile, const QString& pstrFolderPath)
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("Backup"));
    QString target;
    const bool copied = trap.step([&] {
        if (!FileSteps::fileExists(pobjFile))
            throw FileSteps::fileNotFound(pobjFile);
        if (pstrFolderPath.isEmpty() || !QFileInfo(pstrFolderPath).isDir())
            throw FileSteps::pathNotFound(pstrFolderPath);
        target = QDir(pstrFolderPath)
                     .filePath(DatePattern::format(AutomationDateTime::now(), fileDateFormat)
                         + QFileInfo(pobjFile).fileName());
        FileSteps::copyFile(pobjFile, target);
    });
    // Only this call's own copy is bound: an earlier copy of the same second does not count.
    if (!copied) {
        unbind();
        return false;
    }
    // SetFile can still refuse the target when the source is not named like the configuration
    // file. The result is then false and the object unbound, yet the copy stays in the folder.
    return SetFile(target);
}

QString BackupConfigFile::FileDateFormat()
{
    return fileDateFormat;
}

QString BackupConfigFile::FileName()
{
    return m_fileName;
}

QString BackupConfigFile::ConfigName()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("ConfigName"));
    QString name;
    trap.step([&] {
        const ObjectHandle connector = ConfigClient::connector();
        if (connector.isNull())
            throw AutomationError::objectNotSet();
        name = connector.get(QStringLiteral("FileName")).toString();
    });
    return name;
}

qint16 BackupConfigFile::BackupConfigFileNameLength()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("BackupConfigFileNameLength"));
    qint16 length = 0;
    trap.step([&] {
        // The sum is taken in 64 bits so that it can be checked before narrowing. The 16
        // characters of "yyyyMMdd-hhmmss-" and a 10-character name give 26; a total above 32767 is
        // trapped and 0 is returned.
        const qint64 total = fileDateFormat.size() + ConfigName().size();
        if (total > std::numeric_limits<qint16>::max())
            throw AutomationError::overflow();
        length = qint16(total);
    });
    return length;
}

AutomationDate BackupConfigFile::FileDate()
{
    ContinuingTrap trap = s_trap.steps(QStringLiteral("FileDate"));
    AutomationDate date;
    trap.step([&] { date = BackupFileName::dateOf(m_fileName, ConfigName()); });
    return date;
}

void BackupConfigFile::unbind()
{
    m_fileName.clear();
    m_filePath.clear();
}

} // namespace qv
