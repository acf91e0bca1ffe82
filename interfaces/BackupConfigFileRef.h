#pragma once

#include "platform/automation/ObjectHandle.h"
#include "platform/runtime/AutomationTypes.h"

#include <QString>

namespace qv {

// A typed reference to one dated backup copy of the configuration file (BackupConfigFile) in the
// engine process, as the control panel's backup settings and recovery dialog use it. A file
// crosses as its full path. Members keep the engine's own names; the engine logs its own failures
// and a failed call on the bus throws AutomationError.
class BackupConfigFileRef
{
public:
    BackupConfigFileRef() = default;
    explicit BackupConfigFileRef(ObjectHandle handle)
        : m_handle(std::move(handle))
    {
    }
    // A new, unbound object made in the engine process (which D-Bus activation starts).
    static BackupConfigFileRef create();

    bool isNull() const { return m_handle.isNull(); }
    explicit operator bool() const { return !isNull(); }
    const ObjectHandle& handle() const { return m_handle; }

    // True when the file's name is a configuration backup's; the object is then bound to it.
    bool SetFile(const QString& filePath) const;
    // The bound backup's moment in the regional long date and long time formats.
    QString DisplayDate() const;
    // Deletes the bound file and unbinds.
    void Delete() const;
    // Copies the configuration file into the folder under the dated name of this moment and binds
    // to the copy; false when no backup was made.
    bool Backup(const QString& filePath, const QString& folderPath) const;

    QString FileDateFormat() const;
    QString FileName() const;
    QString ConfigName() const;
    qint16 BackupConfigFileNameLength() const;
    AutomationDate FileDate() const;

private:
    ObjectHandle m_handle;
};

} // namespace qv
