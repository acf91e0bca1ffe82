#pragma once

#include "platform/runtime/AutomationTypes.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qv::outlook {
class NameSpace;
} // namespace qv::outlook

namespace qv {

class AgentArchive;
class ConfigEntryRef;
class Monitor;

// What a filing or import run asks of its agent: the settings it reads, the watched folders and
// their starting points, the import list, where it records its end, the archive it files into,
// the mail client session and the process-wide monitor. The agent hands itself over through this
// interface, so that the runs know nothing of the automation face around it.
class RunAgent
{
public:
    virtual ~RunAgent() = default;

    virtual QString name() = 0;
    // The folder type the agent watches; only sub-folders of that type are walked.
    virtual QString monitorType() = 0;
    virtual bool subFolders() = 0;
    // Throws when the session cannot be had.
    virtual std::shared_ptr<outlook::NameSpace> nameSpace() = 0;
    // Throws without a monitor.
    virtual std::shared_ptr<Monitor> monitor() = 0;
    virtual std::shared_ptr<AgentArchive> archive() = 0;

    // Filing.
    virtual bool fileDisabled() = 0;
    virtual QStringList folders() = 0;
    // The watermark a filing run reads the items after (see AgentModel::effectiveWatermark).
    virtual AutomationDate effectiveWatermark() = 0;
    // Whether the watched folder of the path is still filed from its own starting point.
    virtual bool hasFolderStart(const QString& path) = 0;
    // The watermark the folder of the path is filed after.
    virtual AutomationDate folderWatermark(const QString& path, AutomationDate agentWatermark) = 0;
    // The folder of the path has caught up: it follows the agent's watermark from now on.
    virtual void dropFolderStart(const QString& path) = 0;
    virtual void setLastFile(AutomationDate value) = 0;
    // The limit the next filing run's watermark is held back to.
    virtual void setWatermarkLimit(AutomationDate value) = 0;
    // Stops the engine after an aborted filing run, unless it is already stopping.
    virtual void stopEngine(const std::shared_ptr<Monitor>& monitor) = 0;

    // Importing.
    virtual bool importDisabled() = 0;
    virtual QStringList imports() = 0;
    virtual bool importSubfolders(const QString& path) = 0;
    // The import list's entry of the path; none when it is not listed.
    virtual ConfigEntryRef importEntry(const QString& path) = 0;
    virtual void removeImport(const QString& path) = 0;
    // When the import list was scheduled for; it tells one import from a later one.
    virtual AutomationDate importTime() = 0;
    virtual void setImportTime(AutomationDate value) = 0;
};

} // namespace qv
