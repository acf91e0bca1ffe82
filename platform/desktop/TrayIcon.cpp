#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/DesktopLog.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace qv {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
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
        case QSystemTrayIcon::Unknown:
            break;
        }
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon->setIcon(icon);
}

bool TrayIcon::setIconFile(const QString& path)
{
    const QIcon icon(path);
    if (!QFileInfo::exists(path) || icon.availableSizes().isEmpty()) {
        qCWarning(lcDesktop) << "no tray icon image in" << path;
        return false;
    }
    m_icon->setIcon(icon);
    return true;
}

void TrayIcon::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void TrayIcon::setMenu(QMenu* menu)
{
    m_menu = menu;
    m_icon->setContextMenu(menu);
}

void TrayIcon::show()
{
    m_icon->show();
}

void TrayIcon::hide()
{
    m_icon->hide();
}

bool TrayIcon::isVisible() const
{
    return m_icon->isVisible();
}

} // namespace qv
