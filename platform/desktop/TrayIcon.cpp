/*
 * Keeps the image, tool tip, menu and shown flag in members, so that they can be set before there
 * is a Qt icon. ensureIcon() makes that icon from them once a notification area is found; the
 * constructor, show() and the bus watcher's signals all lead to it. After that the setters update
 * both the member and the icon. Changes of availability are told by comparing with the last known
 * value.
 */
#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/NotificationArea.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qv {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
{
    watchStatusNotifierHost();
    ensureIcon();
    // The starting value that checkAvailable() compares with; it is set directly, so construction
    // emits no availableChanged().
    m_available = isAvailable();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::ensureIcon()
{
    if (m_icon)
        return true;
    if (!NotificationArea::isAvailable())
        return false;
    m_icon = new QSystemTrayIcon(m_image, this);
    m_icon->setToolTip(m_toolTip);
    // m_menu is a QPointer: it turns null if the caller deletes the menu before the icon is made.
    if (m_menu)
        m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
        [this](QSystemTrayIcon::ActivationReason reason) { onReason(reason); });
    // Carries out a show() that came before there was a notification area.
    m_icon->setVisible(m_shown);
    return true;
}

void TrayIcon::onReason(int reason)
{
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        Q_EMIT activated(Activation::Click);
        break;
    case QSystemTrayIcon::DoubleClick:
        Q_EMIT activated(Activation::DoubleClick);
        break;
    case QSystemTrayIcon::MiddleClick:
        Q_EMIT activated(Activation::MiddleClick);
        break;
    case QSystemTrayIcon::Context:
        Q_EMIT activated(Activation::ContextMenu);
        break;
    // A reason Qt cannot name is dropped without a signal.
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TrayIcon::watchStatusNotifierHost()
{
    // Qt registers its item again with a watcher that comes back; a first one makes the icon.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayIcon::checkAvailable);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &TrayIcon::checkAvailable);
}

void TrayIcon::checkAvailable()
{
    ensureIcon();
    const bool available = isAvailable();
    if (available == m_available)
        return;
    // Stored before the signal goes out, so that a slot leading back here finds the new value and
    // does not cause a second signal.
    m_available = available;
    Q_EMIT availableChanged(available);
}

bool TrayIcon::isAvailable() const
{
    // Qt may be asked only once the icon exists, as its choice between the kinds of tray is then
    // already made.
    return m_icon ? QSystemTrayIcon::isSystemTrayAvailable() : NotificationArea::isAvailable();
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}

bool TrayIcon::setIconFile(const QString& path)
{
    const QIcon icon(path);
    // QIcon reports no error for a file it cannot read; the icon just has no sizes.
    if (!QFileInfo::exists(path) || icon.availableSizes().isEmpty()) {
        qCWarning(lcDesktop) << "no tray icon image in" << path;
        return false;
    }
    setIcon(icon);
    return true;
}

void TrayIcon::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

QString TrayIcon::toolTip() const
{
    return m_toolTip;
}

void TrayIcon::setMenu(QMenu* menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void TrayIcon::setStateImage(const QString& state, const QIcon& image)
{
    // Replaces an earlier image of the same state. The icon on show does not change until
    // showState() is called, even when this is the current state.
    m_stateImages.insert(state, image);
}

bool TrayIcon::showState(const QString& state)
{
    const auto image = m_stateImages.constFind(state);
    if (image == m_stateImages.constEnd())
        return false;
    m_state = state;
    setIcon(*image);
    return true;
}

QString TrayIcon::state() const
{
    return m_state;
}

bool TrayIcon::show()
{
    // Set before ensureIcon(), which passes it to a new icon, and left true on failure, so that an
    // icon made later appears by itself.
    m_shown = true;
    if (ensureIcon()) {
        m_icon->show();
        if (isAvailable())
            return true;
    }
    qCWarning(lcDesktop) << "no notification area to show the tray icon in";
    Q_EMIT unavailable();
    return false;
}

void TrayIcon::hide()
{
    m_shown = false;
    if (m_icon)
        m_icon->hide();
}

bool TrayIcon::isVisible() const
{
    // Tells what was last asked for by show() or hide(), not whether a notification area displays
    // the icon; isAvailable() answers that.
    return m_shown;
}

} // namespace qv
