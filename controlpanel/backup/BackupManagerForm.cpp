#include "controlpanel/backup/BackupManagerForm.h"

namespace qv {

BackupManagerForm::BackupManagerForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBackupManager"));
}

void BackupManagerForm::showModal()
{
    exec();
}

void BackupManagerForm::unload()
{
    // Closing a window that is not shown has no effect.
    if (isVisible())
        reject();
}

} // namespace qv
