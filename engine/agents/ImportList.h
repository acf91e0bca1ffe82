#pragma once

#include "interfaces/ConfigEntryRef.h"

#include <QStringList>

namespace qv {

class ConfigSection;

// An agent's one-shot imports: the list "Imports" below the agent's key, each entry a folder path
// ("FolderPath") and whether its sub-folders are imported with it ("Subfolders"). Paths are
// compared exactly, letter case counting. Every member throws AutomationError; the agent traps
// them.
class ImportList
{
public:
    // The section is the agent's; it follows the agent's key.
    explicit ImportList(const ConfigSection& section);

    // Appends the paths in their order; those read before a failure stay appended.
    void appendPaths(QStringList& paths) const;
    // Lists the path unless it is listed already; a listed path keeps its flag.
    void add(const QString& path, bool subfolders) const;
    // Unlists every entry of the path; false when none was listed.
    bool remove(const QString& path) const;
    // The flag of the path's last entry; false when it is not listed.
    bool subfolders(const QString& path) const;
    // Sets the flag of every entry of the path; false when none was listed.
    bool setSubfolders(const QString& path, bool subfolders) const;
    // The entry of the path; none when it is not listed.
    ConfigEntryRef entry(const QString& path) const;

private:
    // The list, made when missing.
    ConfigEntryRef list() const;
    // The entries of the path.
    QList<ConfigEntryRef> entries(const QString& path) const;

    const ConfigSection& m_section;
};

} // namespace qv
