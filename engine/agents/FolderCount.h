#pragma once

#include <QtGlobal>
#include <memory>

namespace qv::outlook {
class Folder;
} // namespace qv::outlook

namespace qv {

// The counts the agent's runs and statistics forecast over a folder tree. A failure below a folder
// is logged (component "Stowlet", module "Agent") and gives the count reached.
class FolderCount
{
public:
    // The folder itself and, when recurse is set, its sub-folders at every depth.
    static qint32 folders(const std::shared_ptr<outlook::Folder>& folder, bool recurse);
    // The items of the folder and, when recurse is set, of its sub-folders at every depth.
    static qint32 items(const std::shared_ptr<outlook::Folder>& folder, bool recurse);
    // Adds to a 32-bit count; a sum beyond its range fails as an overflow.
    static void add(qint32& total, qint64 count);
};

} // namespace qv
