#pragma once

#include "controlpanel/shell/PanelTab.h"
#include "controlpanel/shell/ProgressLogText.h"

#include <QPointer>

class QPlainTextEdit;

namespace qv {

class PanelContext;

// The Log page (picLo) with its progress lines (txtLoEntries): so far the page and the box,
// whose text the support message takes.
class LogTab : public PanelTab, public ProgressLogText
{
public:
    LogTab(PanelContext& context, QWidget* window);

    QString key() const override { return QStringLiteral("Log"); }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override { }

    QString progressLogText() const override;

private:
    PanelContext& m_context;
    QPointer<QWidget> m_page;
    QPointer<QPlainTextEdit> m_entriesBox;
};

} // namespace qv
