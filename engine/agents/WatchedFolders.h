#pragma once

#include "interfaces/ConfigEntryRef.h"
#include "platform/runtime/AutomationTypes.h"

#include <QStringList>

namespace qv {

class ConfigSection;

// The folders an agent watches: the list "Folders" below the agent's key, each path with its
// starting point below "FolderStarts" (under the name of the folder's entry) while it has not
// caught up with the agent's watermark. Paths are compared exactly, letter case counting. Every
// member throws AutomationError; the agent traps them.
class WatchedFolders
{
public:
    // The section is the agent's; it follows the agent's key.
    explicit WatchedFolders(const ConfigSection& section);

    // Appends the paths in their order; those read before a failure stay appended.
    void appendPaths(QStringList& paths) const;
    // Lists the path unless it is listed already. A new folder starts afresh: its items older than
    // the agent's watermark were never filed.
    void add(const QString& path) const;
    // Unlists every entry of the path with its starting point; false when none was listed.
    bool remove(const QString& path) const;
    // The starting point of the folder of the path; none once it has caught up.
    ConfigEntryRef start(const QString& path) const;
    // The folder of the path has caught up: it follows the agent's watermark from now on.
    void dropStart(const QString& path) const;
    // The watermark the folder of the path is filed after: the agent's, or the folder's own
    // starting point while it has not caught up.
    AutomationDate watermark(const QString& path, AutomationDate agentWatermark) const;

private:
    // The list, made when missing with the content type given.
    ConfigEntryRef list(const QString& contentType) const;
    // The entry of the path; none when it is not listed.
    ConfigEntryRef entry(const QString& path) const;

    const ConfigSection& m_section;
};

} // namespace qv
