#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

class QWidget;

namespace qv {

// What the window manager tells one top-level window, read from the X display before the toolkit
// handles it:
// - A close request (WM_DELETE_WINDOW: the close box, a taskbar's or a tool's close). The toolkit
//   drops a close aimed at a window that a modal dialog blocks, which loses a close the person made
//   before that dialog opened: a loop that excludes input holds the request back, as input, and the
//   dialog may open first. Here every close request of the window is taken over and handed on as
//   closeRequested, stamped with the display's time the person made it, whatever is open; the
//   window decides what to do with it.
// - Whether the window manager has had the window put away since it took it: it reported the
//   window iconic (WM_STATE IconicState), or changed the window's state again after taking it. A
//   window manager's first taking of a window that its program showed and at once put away may
//   report it normal for a moment before it honours the request; that moment is no restore.
// Elsewhere than on X it tells nothing, and closes go the toolkit's way.
class WindowManagerNotices : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit WindowManagerNotices(QWidget& window);
    ~WindowManagerNotices() override;

    // Whether the notices come (the program shows on X).
    static bool isAvailable();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    bool hasHadItPutAway() const { return m_iconicSeen || m_statesSinceTaken > 0; }

Q_SIGNALS:
    // Queued: it comes from the event loop, after the request was taken.
    void closeRequested(quint32 madeAt);
    // Queued, once the toolkit has handled the same notice: the window manager changed the
    // window's state while it has it. A notice handled late reads the state of a later change, so
    // a put away and a restore in quick succession may reach the toolkit as no change at all.
    void stateChanged();

private:
    enum class State { Withdrawn, Normal, Iconic };
    State readState() const;
    void noteState(bool deleted);

    QPointer<QWidget> m_window;
    // What the window manager said of the window since it last took it: the value is read when its
    // notice is handled, which may be after a later change, so the changes are counted as well.
    bool m_taken = false;
    bool m_iconicSeen = false;
    int m_statesSinceTaken = 0;
    quint32 m_protocols = 0;
    quint32 m_deleteWindow = 0;
    quint32 m_wmState = 0;
};

} // namespace qv
