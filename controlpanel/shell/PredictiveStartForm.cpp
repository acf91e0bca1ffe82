#include "controlpanel/shell/PredictiveStartForm.h"

#include "controlpanel/shell/PanelContext.h"

namespace qv {

PredictiveStartForm::PredictiveStartForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
}

} // namespace qv
