/*
 * Gives a key an empty page, hidden at first and owned by the window.
 */
#include "controlpanel/shell/BlankTab.h"

#include <QWidget>

namespace qv {

BlankTab::BlankTab(QString key, QWidget* window)
    : m_key(std::move(key))
    , m_page(new QWidget(window))
{
    m_page->setObjectName(QStringLiteral("pic") + m_key.left(2));
    m_page->hide();
}

} // namespace qv
