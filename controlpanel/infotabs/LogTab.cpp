#include "controlpanel/infotabs/LogTab.h"

#include <QPlainTextEdit>

namespace qv {

LogTab::LogTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_page(new QWidget(window))
    , m_entriesBox(new QPlainTextEdit(m_page))
{
    m_page->setObjectName(QStringLiteral("picLo"));
    m_page->hide();
    m_entriesBox->setObjectName(QStringLiteral("txtLoEntries"));
    m_entriesBox->setReadOnly(true);
}

QString LogTab::progressLogText() const
{
    // The box holds its lines with line feeds; the file's lines end with a carriage return too.
    return m_entriesBox ? m_entriesBox->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) : QString();
}

} // namespace qv
