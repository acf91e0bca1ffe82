#include "controlpanel/shell/PurgeNoticeForm.h"

#include "controlpanel/shell/PanelContext.h"

namespace qv {

PurgeNoticeForm::PurgeNoticeForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
}

void PurgeNoticeForm::setDetails(const PurgeNotifyDetails& details)
{
    m_details = details;
    m_answer = 1;
}

} // namespace qv
