#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QThread;

namespace qv::test {

class StatusNotifierWatcherStandIn;

// A notification area for tests: it owns org.kde.StatusNotifierWatcher on the session bus (the
// private test bus) with a host registered, as a desktop's panel does, so that a program's tray
// icon goes there. It then acts as a person at the panel would: it clicks the icon, opens its
// menu and clicks the menu's items (com.canonical.dbusmenu), and reads back the icon's image and
// tool tip, all over the bus.
//
// The watcher answers from a thread of its own on a connection of its own, because a program
// asks it synchronously from its user-interface thread while creating its icon. The calls into
// the icon are sent from the calling thread and waited for in a local event loop, so that the
// icon, served on that same thread, can answer.
class NotificationAreaHost
{
public:
    struct MenuEntry
    {
        int id = 0;
        QString label; // as shown: mnemonic marks removed
        QString type; // "separator" or empty for a standard item
        bool enabled = true;
        bool visible = true;
    };

    NotificationAreaHost();
    ~NotificationAreaHost();
    NotificationAreaHost(const NotificationAreaHost&) = delete;
    NotificationAreaHost& operator=(const NotificationAreaHost&) = delete;

    // The services of the items registered so far whose programs are still on the bus, in order.
    QStringList items() const;
    // Waits until an item is registered; false after the time-out.
    bool waitForItem(int timeoutMs = 5000) const;

    // Mouse actions on the first item: a left click (Activate), a middle click
    // (SecondaryActivate) and a right click (ContextMenu). False when the call failed.
    bool click();
    bool middleClick();
    bool rightClick();

    // The first item's properties.
    QVariant property(const QString& name);
    QString toolTip(); // the tool tip's title
    // The largest image the item offers as pixels (IconPixmap); null when it offers none.
    QImage image();

    // The first item's menu, top level, in order; and a click on the item of that label.
    QList<MenuEntry> menu();
    bool clickMenuItem(const QString& label);

private:
    QDBusMessage callItem(
        const QString& path, const QString& interface, const QString& method, const QVariantList& arguments);
    QString itemService() const;

    QDBusConnection m_connection;
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<StatusNotifierWatcherStandIn> m_watcher;
};

} // namespace qv::test
