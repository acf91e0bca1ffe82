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

    // Digits where the date pattern has letters, hyphens where it has hyphens.
    bool hasDatedPrefix(const QString& name)
    {
        const QString& pattern = BackupConfigFile::fileDateFormat;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QChar c = name.at(i);
            if (pattern.at(i) == QLatin1Char('-') ? c != QLatin1Char('-')
                                                  : (c < QLatin1Char('0') || c > QLatin1Char('9')))
                return false;
        }
        return true;
    }

    int field(const QString& name, qsizetype position, qsizetype length)
    {
        return name.mid(position, length).toInt();
    }

    int floorDiv(int value, int divisor)
    {
        return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
    }
} // namespace

BackupConfigFile::BackupConfigFile() = default;

AutomationDate BackupConfigFile::dateOfName(const QString& fileName, const QString& configName)
{
    const qsizetype prefixLength = fileDateFormat.size();
    if (configName.isEmpty() || fileName.size() != prefixLength + configName.size()
        || fileName.indexOf(configName, 0, Qt::CaseInsensitive) != prefixLength || !hasDatedPrefix(fileName))
        return {};

    // Month and day carry into the year and month, the time of day into the date.
    const int monthIndex = field(fileName, 4, 2) - 1;
    const int year = field(fileName, 0, 4) + floorDiv(monthIndex, 12);
    const int month = monthIndex - floorDiv(monthIndex, 12) * 12 + 1;
    const std::optional<AutomationDate> firstOfMonth = AutomationDateTime::make(year, month, 1);
    const AutomationError overflow = AutomationError::overflow();
    if (!firstOfMonth)
        throw overflow;
    const qint64 offsetSeconds = qint64(field(fileName, 6, 2) - 1) * 86400 + qint64(field(fileName, 9, 2)) * 3600
        + qint64(field(fileName, 11, 2)) * 60 + field(fileName, 13, 2);
    const AutomationDate date
        = AutomationDateTime::fromLinearMsecs(AutomationDateTime::toLinearMsecs(*firstOfMonth) + offsetSeconds * 1000);
    if (!AutomationDateTime::isValid(date))
        throw overflow;
    return date;
}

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
        const AutomationDate date = FileDate();
        text = DatePattern::format(date, QStringLiteral("Long Date")) + QLatin1Char(' ')
            + DatePattern::format(date, QStringLiteral("Long Time"));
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
    trap.step([&] { date = dateOfName(m_fileName, ConfigName()); });
    return date;
}

void BackupConfigFile::unbind()
{
    m_fileName.clear();
    m_filePath.clear();
}

} // namespace qv
