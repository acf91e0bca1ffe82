#pragma once

#include "archiveutils/BackupFileName.h"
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
// A file crosses the automation boundary as its full path. Which names count and the moment each
// encodes follow BackupFileName, the rule the control panel's recovery dialog lists backups by.
//
// Every member goes on after a failed step and logs the last failure at its end (component
// "Stowlet", module "BackupConfogFile"); none raises to its caller.
class BackupConfigFile : public AutomationObject
{
    Q_OBJECT
    // The members that change what the object serves (MemberDispatcher::changes); every other
    // member only reads, and a busy store file fails its answer for its caller.
    Q_CLASSINFO("Changes", "SetFile Delete Backup")
    Q_PROPERTY(QString FileDateFormat READ FileDateFormat)
    Q_PROPERTY(QString FileName READ FileName)
    Q_PROPERTY(QString ConfigName READ ConfigName)
    Q_PROPERTY(qint16 BackupConfigFileNameLength READ BackupConfigFileNameLength)
    Q_PROPERTY(qv::AutomationDate FileDate READ FileDate)
public:
    static inline const QString& fileDateFormat = BackupFileName::dateFormat;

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

private:
    void unbind();

    QString m_fileName;
    QString m_filePath;
    ClassRegistration m_registration { QStringLiteral("BackupConfogFile"), QStringLiteral("Stowlet") };
};

} // namespace qv
