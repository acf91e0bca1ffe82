#pragma once

#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/desktop/TrayIcon.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace qv {

// The control panel's icon in the notification area (mobjTrayIcon). Its image shows the state:
// a still image for "Stopped" and "Running", and for "Processing" and "Backingup" two frames that
// alternate every 500 ms (one frame toggle serves both animations and is never reset). Its tip is
// the product name, a blank and the tray tip text, rebuilt at every image change and cut to 63
// characters. Its menu (mPopupSys) offers About, Start, Stop, View, Hide and Exit; a click or
// double click on the icon asks for View, a right click opens the menu. Items that are not on
// offer show greyed: none but Exit is while the panel refuses input (PanelWait), and a command
// chosen while the panel waits is held and carried out after the wait only if its item is then on
// offer. Exit is always on offer and told at once, also inside a wait. A notice at the menu's top
// says what the panel waits for, while it does.
class PanelTrayIcon : public QObject
{
    Q_OBJECT
public:
    static inline const QString component = QStringLiteral("StowletControl");
    static inline const QString module = QStringLiteral("TrayIcon");
    // The longest tip the icon shows.
    static constexpr qsizetype tipLength = 63;
    static constexpr int frameInterval = 500;
    // The six image files, read from the program's folder.
    static const QStringList imageFiles;

    // The images are read from the folder (the program's own); when any of them gives none, every
    // state shows the fallback (the window's icon). The tip text is asked for at every image
    // change; a failure there keeps the previous image and tip. A state set while the tip is read (by
    // an event served during that read) wins over the one whose tip was being read.
    PanelTrayIcon(const QString& iconFolder, const QIcon& fallback, std::function<QString()> tipText,
        QObject* parent = nullptr);
    ~PanelTrayIcon() override;

    // State: the text last given, whatever it was; only the four known texts (case counts) change
    // the image and the animation clock.
    void setState(const QString& state);
    QString state() const { return m_state; }

    // Which of View and Hide, and which of Start and Stop, the menu offers.
    void offerView(bool view);
    void offerStart(bool start);
    // The notice at the top of the menu (never on offer); none when empty.
    void setNotice(const QString& text);
    QString notice() const;

    QMenu* menu() const { return m_menu.get(); }
    QAction* action(const QString& name) const;
    TrayIcon& icon() { return m_icon; }
    // The image file on show ("ProcessingB.ico", say); every state's is the fallback's name,
    // "Window", when an image was missing.
    QString shownImage() const { return m_shownImage; }
    bool isAnimating() const { return m_timer.isActive(); }
    QString toolTip() const { return m_icon.toolTip(); }

Q_SIGNALS:
    void aboutChosen();
    void startStopChosen();
    void viewChosen();
    void hideChosen();
    void exitChosen();

private:
    QAction* addItem(const char* name, const QString& caption, void (PanelTrayIcon::*chosen)());
    void applyOffers();
    void loadImages(const QString& iconFolder, const QIcon& fallback);
    void displayStill(const char* routine, const QString& file);
    // The next frame of an animation: the A frame, then the B frame, and so on.
    void displayFrame(const char* routine, const QString& base);
    void display(const char* routine, const QString& file);
    void onTick();

    ErrorTrap m_trap { component, module };
    std::unique_ptr<QMenu> m_menu;
    TrayIcon m_icon;
    QTimer m_timer;
    std::function<QString()> m_tipText;
    QString m_state;
    QString m_shownImage;
    bool m_allImages = false;
    bool m_frameToggle = false;
    // Counts the images asked for, so that one asked for while another was on its way wins.
    quint64 m_looksAsked = 0;
    // Counted with the error log as an instance for as long as the icon lives.
    ClassRegistration m_registration { QStringLiteral("TrayIcon"), component };
    // What the state machine offers; both of a pair until it has said.
    std::optional<bool> m_viewOffered;
    std::optional<bool> m_startOffered;
};

} // namespace qv
