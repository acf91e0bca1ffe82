#pragma once

#include <QObject>
#include <QPointer>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace qv {

// The program's icon in the notification area, with its tool tip and context menu.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class Activation { Click, DoubleClick, MiddleClick, ContextMenu };
    Q_ENUM(Activation)

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    static bool isAvailable();

    void setIcon(const QIcon& icon);
    // Loads the icon from a file; false, with the icon unchanged, when the file gives no image.
    bool setIconFile(const QString& path);
    void setToolTip(const QString& text);
    // The menu stays owned by the caller; it is shown on a right click.
    void setMenu(QMenu* menu);
    void show();
    void hide();
    bool isVisible() const;

Q_SIGNALS:
    void activated(qv::TrayIcon::Activation how);

private:
    QSystemTrayIcon* m_icon;
    QPointer<QMenu> m_menu;
};

} // namespace qv
