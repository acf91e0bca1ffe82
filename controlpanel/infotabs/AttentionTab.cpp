/*
 * Builds a hidden page holding a list and a tree, both parented to it so Qt deletes them with it.
 */
#include "controlpanel/infotabs/AttentionTab.h"

#include <QListWidget>
#include <QTreeWidget>

namespace qv {

AttentionTab::AttentionTab(QWidget* window)
    : m_page(new QWidget(window))
{
    m_page->setObjectName(QStringLiteral("picAt"));
    m_page->hide();
    (new QListWidget(m_page))->setObjectName(QStringLiteral("List1"));
    (new QTreeWidget(m_page))->setObjectName(QStringLiteral("TreeView1"));
}

} // namespace qv
