#include "controlpanel/agenttabs/AgentsTab.h"

#include <QWidget>

namespace qv {

AgentsTab::AgentsTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_page(new QWidget(window))
{
    m_page->setObjectName(QStringLiteral("picAg"));
    m_page->hide();
}

} // namespace qv
