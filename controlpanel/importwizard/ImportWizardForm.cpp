#include "controlpanel/importwizard/ImportWizardForm.h"

namespace qv {

ImportWizardForm::ImportWizardForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmImportWizard"));
}

} // namespace qv
