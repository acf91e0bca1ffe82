#include "controlpanel/backup/BackupSelection.h"

namespace qv {

BackupSelection::Choice BackupSelection::choose(const Row& row)
{
    if (!row.free) {
        const bool held = row.fileThere;
        return held && (row.needsBackup || row.needUnread) ? Choice::HeldNotCopied : Choice::PassOver;
    }
    return row.valid && row.needsBackup ? Choice::Copy : Choice::PassOver;
}

} // namespace qv
