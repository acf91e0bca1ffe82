#pragma once

#include "controlpanel/shell/PanelTab.h"

#include <QPointer>

namespace qv {

// A page whose own controls are not there yet: the main window places, shows and hides it like
// any other page under its key.
class BlankTab : public PanelTab
{
public:
    BlankTab(QString key, QWidget* window);

    QString key() const override { return m_key; }
    QWidget* page() const override { return m_page; }
    void layout() override { }
    void load() override { }

private:
    QString m_key;
    QPointer<QWidget> m_page;
};

} // namespace qv
