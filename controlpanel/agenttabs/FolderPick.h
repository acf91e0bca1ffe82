#pragma once

#include "interfaces/HistoryRef.h"

#include <QString>
#include <optional>

namespace qv {

// A folder the person picks in the mail client's folder picker (this process's own session), as
// the agent and import tabs add one: its full path ("\\Store\Folder\Sub") and its kind's name
// ("Mail and Post", "Calendar", ...).
struct FolderPick
{
    QString path;
    QString typeName;

    // The picked folder; none when the picker was cancelled. Throws when the mail client cannot be
    // reached.
    static std::optional<FolderPick> pick();
    // Whether the folder lies in one of the archive's own period stores: its store's top folder
    // bears a period's FolderName (letter case counts).
    bool liesInArchive(const HistoryRef& history) const;
};

} // namespace qv
