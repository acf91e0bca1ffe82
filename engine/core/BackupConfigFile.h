#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/runtime/AutomationTypes.h"
#include "interfaces/ErrorLogClient.h"

#include <QString>

namespace qv {

// One dated backup copy of the shared configuration file, named "yyyyMMdd-hhmmss-" followed by the
// configuration file's name (ConfigConnector.FileName of this process's configuration connector).
// The object recognises a copy by its name alone (SetFile), reads the moment of the copy back from
// the name (FileDate, DisplayDate), makes a copy (Backup) and deletes one (Delete).
//
// A file crosses the automation boundary as its full path. Only a name whose prefix has digits
// where the pattern has letters and hyphens where it has hyphens counts as a backup, so that a
// folder's other files are never taken for one.
//
// Every member goes on after a failed step and logs the last failure at its end (component
// "Stowlet", module "BackupConfogFile"); none raises to its caller.
class BackupConfigFile : public AutomationObject
{
    Q_OBJECT
    Q_PROPERTY(QString FileDateFormat READ FileDateFormat)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(QString ConfigName READ ConfigName)
    Q_PROPERTY(qint16 BackupConfigFileNameLength READ BackupConfigFileNameLength)
    Q_PROPERTY(qv::AutomationDate FileDate READ FileDate)
public:
    static inline const QString fileDateFormat = QStringLiteral("yyyyMMdd-hhmmss-");

    BackupConfigFile();

    // True when the file's name is a configuration backup's; the object is then bound to it,
    // otherwise unbound.
    Q_INVOKABLE bool SetFile(const QString& pobjFile);
    // FileDate in the regional long date and long time formats.
    Q_INVOKABLE QString DisplayDate();
    // Deletes the bound file, read-only or not, and unbinds. Always false.
    Q_INVOKABLE bool Delete();
    // Copies the file into the folder under the dated name of this moment, replacing a copy of the
    // same second, and binds to the copy. False, unbound, when no copy was made or its name is not
    // a configuration backup's (the file is not the configuration file).
    Q_INVOKABLE bool Backup(const QString& pobjFile, const QString& pstrFolderPath);

    QString FileDateFormat();
    QString FileName();
    QString ConfigName();
    qint16 BackupConfigFileNameLength();
    AutomationDate FileDate();

    // The bound file's full path; empty while unbound.
    QString filePath() const { return m_filePath; }
    // The moment a backup's name encodes, or the zero date when the name is no backup's. Fields
    // compose with carry (a month of 13 is January of the next year, a day of 0 the last day of
    // the month before, an hour of 24 midnight of the next day).
    static AutomationDate dateOfName(const QString& fileName, const QString& configName);

private:
    void unbind();

    QString m_fileName;
    QString m_filePath;
    ClassRegistration m_registration { QStringLiteral("BackupConfogFile"), QStringLiteral("Stowlet") };
};

} // namespace qv
