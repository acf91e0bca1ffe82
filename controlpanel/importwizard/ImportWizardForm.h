#pragma once

#include <QWidget>

namespace qv {

// The import wizard's window (frmImportWizard): so far an empty window. Nothing in the control
// panel opens it.
class ImportWizardForm : public QWidget
{
    Q_OBJECT
public:
    explicit ImportWizardForm(QWidget* parent = nullptr);
};

} // namespace qv
