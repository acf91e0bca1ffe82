#pragma once

#include "platform/desktop/TrayIcon.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <memory>

class QAction;

namespace qv {

// The control panel's icon in the notification area (mobjTrayIcon): its image shows the state
// ("Stopped", "Running", "Processing"), its tip the product, and its menu (mPopupSys) offers
// About, Start, Stop, View, Hide and Exit. A left click asks for View. Items that are not on offer
// show disabled.
class PanelTrayIcon : public QObject
{
    Q_OBJECT
public:
    // The icon images are read from the folder (the program's own); a missing image leaves
    // every state with the window's icon.
    PanelTrayIcon(const QString& iconFolder, const QIcon& fallback, QObject* parent = nullptr);
    ~PanelTrayIcon() override;

    // State: the text last given, whatever it was; a known one changes the image.
    void setState(const QString& state);
    QString state() const { return m_state; }
    void setToolTip(const QString& tip);

    // Which of View and Hide, and which of Start and Stop, the menu offers.
    void offerView(bool view);
    void offerStart(bool start);

    QMenu* menu() const { return m_menu.get(); }
    QAction* action(const QString& name) const;
    TrayIcon& icon() { return m_icon; }

Q_SIGNALS:
    void aboutChosen();
    void startStopChosen();
    void viewChosen();
    void hideChosen();
    void exitChosen();

private:
    QAction* addItem(const char* name, const QString& caption, void (PanelTrayIcon::*chosen)());

    std::unique_ptr<QMenu> m_menu;
    TrayIcon m_icon;
    QString m_state;
};

} // namespace qv
