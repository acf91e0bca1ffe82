#include "controlpanel/backup/BackupSelection.h"

namespace qv {

BackupSelection::Choice BackupSelection::choose(const Row& row)
{
    // Not free while its file is there and writable: another program holds it.
    if (!row.free)
        return row.fileWritable && (row.needsBackup || row.needUnread) ? Choice::HeldNotCopied : Choice::PassOver;
    return row.valid && row.needsBackup ? Choice::Copy : Choice::PassOver;
}

} // namespace qv
