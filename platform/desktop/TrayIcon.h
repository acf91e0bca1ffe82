#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace qv {

// The program's icon in the notification area, with its tool tip, its context menu and one image
// per state. It goes to a StatusNotifierItem host (the D-Bus protocol of most panels; Qt exports
// the item, its tip and the menu) or to an XEmbed system tray, whichever the desktop has. Qt picks
// the kind once per process, when the first icon is made, so the icon is made only once a
// notification area is there: a program that starts before the desktop's panel shows its icon
// when the panel comes. Until then show() reports that there is none, and availableChanged()
// tells when that changes.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class Activation { Click, DoubleClick, MiddleClick, ContextMenu };
    Q_ENUM(Activation)

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // True when the icon can be seen now: it is in a notification area, or one is there for it.
    bool isAvailable() const;

    void setIcon(const QIcon& icon);
    // Loads the icon from a file; false, with the icon unchanged, when the file gives no image.
    bool setIconFile(const QString& path);
    void setToolTip(const QString& text);
    QString toolTip() const;
    // The menu stays owned by the caller; the notification area shows it on a right click.
    void setMenu(QMenu* menu);

    // The image of each state, and the state on show. showState() with a state that has no image
    // changes nothing and gives false.
    void setStateImage(const QString& state, const QIcon& image);
    bool showState(const QString& state);
    QString state() const;

    // Shows the icon; false, with a warning logged and unavailable() emitted, when there is no
    // notification area to show it in (it shows as soon as one comes).
    bool show();
    void hide();
    bool isVisible() const;

Q_SIGNALS:
    void activated(qv::TrayIcon::Activation how);
    // The icon was shown while no notification area was there.
    void unavailable();
    // The icon can now be seen, or no longer: a notification area came or went.
    void availableChanged(bool available);

private:
    void onReason(int reason);
    void watchStatusNotifierHost();
    void checkAvailable();
    // Makes the Qt icon, with everything set so far, once a notification area is there.
    bool ensureIcon();

    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QIcon m_image;
    QString m_toolTip;
    bool m_shown = false;
    QHash<QString, QIcon> m_stateImages;
    QString m_state;
    bool m_available = false;
};

} // namespace qv
