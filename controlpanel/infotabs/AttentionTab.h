#pragma once

#include "controlpanel/shell/PanelTab.h"

#include <QPointer>

namespace qv {

// The attention panel (picAt), which no tab shows: an empty list and an empty tree. Its layout
// and load change nothing.
class AttentionTab : public PanelTab
{
public:
    explicit AttentionTab(QWidget* window);

    QString key() const override { return QStringLiteral("Attention"); }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override { }

private:
    QPointer<QWidget> m_page;
};

} // namespace qv
