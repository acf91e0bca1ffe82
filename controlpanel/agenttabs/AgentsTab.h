#pragma once

#include "controlpanel/shell/PanelTab.h"

#include <QPointer>

namespace qv {

class PanelContext;

// The Agents page (picAg): so far an empty page under its key.
class AgentsTab : public PanelTab
{
public:
    AgentsTab(PanelContext& context, QWidget* window);

    QString key() const override { return QStringLiteral("Agents"); }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override { }

private:
    PanelContext& m_context;
    QPointer<QWidget> m_page;
};

} // namespace qv
