#include "controlpanel/shell/PanelWait.h"

#include "controlpanel/shell/MailClientWait.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/CallWaits.h"
#include "platform/desktop/DisplayClock.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QScopeGuard>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace qv {

namespace {

    // How soon held work is tried again while a loop it met still runs.
    constexpr int releaseRetry = 50;
    // How many busy spans are kept, and for how long. Input a person made during a wait reaches the
    // panel as soon as no call's loop holds it any longer, with the next few waits at most; a
    // minute after the last busy look went, all of it has come, and the spans go (the display's
    // stamps wrap after 49 days, and a span kept for ever would catch input made long after).
    constexpr qsizetype keptBusySpans = 16;
    constexpr qint64 keptBusySpansMs = 60000;

    int loopLevel()
    {
        return QThread::currentThread()->loopLevel();
    }

    bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
            return true;
        default:
            return false;
        }
    }

    // A press or a key: what a person does on purpose, as against the pointer's moves and releases.
    bool isActionOfPerson(QEvent::Type type)
    {
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress;
    }

} // namespace

PanelWait& PanelWait::instance()
{
    static QPointer<PanelWait> s_instance;
    if (!s_instance) {
        s_instance = new PanelWait;
        s_instance->setParent(QCoreApplication::instance());
    }
    return *s_instance;
}

PanelWait::PanelWait()
{
    m_lookTimer.setSingleShot(true);
    connect(&m_lookTimer, &QTimer::timeout, this, [this] {
        m_longCall = true;
        refreshLook();
    });
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &PanelWait::releaseHeld);
    CallWaits::setObserver([this](bool waiting) {
        if (waiting)
            begin(Kind::Call);
        else
            end();
    });
    QCoreApplication::instance()->installEventFilter(this);
}

PanelWait::~PanelWait()
{
    CallWaits::setObserver({});
    if (m_busyShown)
        QApplication::restoreOverrideCursor();
}

bool PanelWait::admits(const QObject* owner)
{
    const PanelWait& rule = instance();
    // A call that began before the rule was there counts as well.
    if (rule.m_waits.isEmpty() ? AutomationBus::waitingOnCall() : rule.innermostIsWait())
        return false;
    // The dialog in front, and whatever it opened, are waited in; Qt's own modality keeps the person
    // from the windows behind it.
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || openedBy(owner, modal);
}

void PanelWait::whenAdmitted(QObject* context, std::function<void()> action)
{
    if (admits(context)) {
        action();
        return;
    }
    PanelWait& rule = instance();
    rule.m_held.append({ QPointer<QObject>(context), std::move(action), loopLevel(), false, std::nullopt });
    rule.m_releaseTimer.start(releaseRetry);
}

void PanelWait::whenAdmittedUnlessOvertaken(
    QObject* context, std::optional<quint32> madeAt, std::function<void()> action)
{
    if (admits(context)) {
        action();
        return;
    }
    PanelWait& rule = instance();
    rule.m_held.append({ QPointer<QObject>(context), std::move(action), loopLevel(), true, madeAt });
    rule.m_releaseTimer.start(releaseRetry);
}

bool PanelWait::openedBy(const QObject* object, const QWidget* dialog)
{
    // Up the object tree, then from a window without a parent on to the window it stands over.
    for (const QObject* step = object; step;) {
        if (step == dialog)
            return true;
        const auto* widget = qobject_cast<const QWidget*>(step);
        if (step->parent() || !widget || !widget->isWindow()) {
            step = step->parent();
            continue;
        }
        // The popup in front (a completion list, a menu, a drop-down) takes the input it grabbed:
        // no popup can open over the dialog but from it, and a popup's own items ask the rule.
        if (widget == QApplication::activePopupWidget())
            return true;
        const QWindow* handle = widget->windowHandle();
        const QWindow* over = handle ? handle->transientParent() : nullptr;
        step = nullptr;
        if (over) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            const auto found = std::find_if(windows.cbegin(), windows.cend(),
                [over](const QWidget* window) { return window->windowHandle() == over; });
            step = found != windows.cend() ? *found : nullptr;
        }
    }
    return false;
}

bool PanelWait::innermostIsWait() const
{
    if (m_waits.isEmpty())
        return false;
    // A dialog in front that was not there when the wait began opened inside it, and is waited in.
    const QWidget* front = QApplication::activeModalWidget();
    return !front || front == m_waits.last().modal;
}

void PanelWait::begin(Kind kind)
{
    m_waits.append({ kind, QApplication::activeModalWidget() });
    if (kind == Kind::Call && !m_longCall && !m_lookTimer.isActive())
        m_lookTimer.start(MailClientWait::inStep() ? boundedStepLookDelay : busyLookDelay);
    refreshLook();
}

void PanelWait::end()
{
    if (m_waits.isEmpty())
        return;
    m_waits.removeLast();
    if (std::none_of(m_waits.cbegin(), m_waits.cend(), [](const Wait& wait) { return wait.kind == Kind::Call; })) {
        m_lookTimer.stop();
        m_longCall = false;
    }
    refreshLook();
    scheduleRelease();
}

void PanelWait::refreshLook()
{
    const bool loop = std::any_of(m_waits.cbegin(), m_waits.cend(), [](const Wait& wait) { return wait.kind == Kind::Loop; });
    const bool busy = innermostIsWait() && (loop || m_longCall);
    if (busy != m_busyShown && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_busyShown = busy;
        noteBusy(busy);
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    setRefusing(m_busyShown || QApplication::activeModalWidget());
}

void PanelWait::setRefusing(bool refusing)
{
    if (refusing == m_refusing)
        return;
    m_refusing = refusing;
    Q_EMIT refusingChanged(refusing);
}

void PanelWait::noteBusy(bool busy)
{
    // Both ends in the display's clock; an end it did not tell is had from the look's length, which
    // both clocks measure alike.
    const std::optional<quint32> now = DisplayClock::now();
    expireBusySpans();
    if (busy) {
        m_busySince = now;
        m_busyFor.start();
        return;
    }
    if (m_busySince) {
        m_busySpans.append({ *m_busySince, now.value_or(*m_busySince + quint32(m_busyFor.elapsed())) });
        if (m_busySpans.size() > keptBusySpans)
            m_busySpans.removeFirst();
    }
    m_busySince.reset();
    m_sinceBusy.start();
}

void PanelWait::expireBusySpans()
{
    if (!m_busyShown && m_sinceBusy.isValid() && m_sinceBusy.hasExpired(keptBusySpansMs))
        m_busySpans.clear();
}

bool PanelWait::madeWhileBusy(const QEvent* event)
{
    const auto* input = dynamic_cast<const QInputEvent*>(event);
    if (!input || input->timestamp() == 0)
        return false;
    expireBusySpans();
    const auto stamp = quint32(input->timestamp());
    if (m_busyShown && m_busySince && DisplayClock::isAtOrAfter(stamp, *m_busySince))
        return true;
    return std::any_of(m_busySpans.cbegin(), m_busySpans.cend(), [stamp](const BusySpan& span) {
        return DisplayClock::isAtOrAfter(stamp, span.from) && DisplayClock::isAtOrAfter(span.to, stamp);
    });
}

void PanelWait::noteActionOfPerson(const QEvent* event)
{
    // What a person does on the panel after a request of theirs that is still held overtakes it;
    // by the time stamps where the display gives both, else by the order things reach the panel.
    const auto* input = dynamic_cast<const QInputEvent*>(event);
    const std::optional<quint32> madeAt
        = input && input->timestamp() != 0 ? std::optional(quint32(input->timestamp())) : std::nullopt;
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(),
                     [&](const Held& held) {
                         return held.overtakable
                             && (!madeAt || !held.madeAt || DisplayClock::isAtOrAfter(*madeAt, *held.madeAt));
                     }),
        m_held.end());
}

void PanelWait::scheduleRelease()
{
    if (!m_held.isEmpty())
        m_releaseTimer.start(0);
}

void PanelWait::releaseHeld()
{
    // Held work runs once the loop it came in has ended and it is admitted; one item at a time,
    // since an item may wait itself.
    for (;;) {
        const int level = loopLevel();
        const auto ready = std::find_if(m_held.begin(), m_held.end(),
            [&](const Held& held) { return held.context && held.loopLevel > level && admits(held.context); });
        if (ready == m_held.end())
            break;
        const Held held = *ready;
        m_held.erase(ready);
        held.action();
    }
    m_held.erase(std::remove_if(m_held.begin(), m_held.end(), [](const Held& held) { return !held.context; }), m_held.end());
    if (!m_held.isEmpty())
        m_releaseTimer.start(releaseRetry);
}

bool PanelWait::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (isInput(type)) {
        // The window system's input reaches a window before its widgets: there input that a person
        // made while the busy look showed is dropped, however late it comes.
        if (watched->isWindowType() && madeWhileBusy(event))
            return true;
        if (!watched->isWidgetType())
            return false;
        // Refused: the busy cursor or the dialog in front shows why.
        if (!admits(watched))
            return true;
        if (isActionOfPerson(type))
            noteActionOfPerson(event);
        return false;
    }
    // The window manager's close of a window of the panel, as the person asked it.
    if (type == QEvent::Close && event->spontaneous() && watched->isWidgetType())
        noteActionOfPerson(event);
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            if (type == QEvent::Show) {
                // A dialog shows its Show before it joins the modal stack: refused from now, looked at
                // afresh once it has joined.
                setRefusing(true);
                QMetaObject::invokeMethod(this, &PanelWait::refreshLook, Qt::QueuedConnection);
            } else {
                refreshLook();
                scheduleRelease();
            }
        }
    }
    return false;
}

void PanelWait::endLoops()
{
    for (Loop* loop : std::as_const(m_loops))
        loop->finish(false);
}

// ---- Loop

PanelWait::Loop::Loop(const QString& watchedClient)
{
    if (watchedClient.isEmpty())
        return;
    AutomationBus& bus = AutomationBus::instance();
    QObject::connect(&bus, &AutomationBus::clientGone, &m_loop, [this, watchedClient](const QString& client) {
        if (client == watchedClient)
            finish(false);
    });
    bus.watchClient(watchedClient);
}

void PanelWait::Loop::finish(bool completed)
{
    if (m_finished)
        return;
    m_finished = true;
    m_completed = completed;
    m_loop.quit();
}

bool PanelWait::Loop::exec()
{
    if (m_finished)
        return m_completed;
    PanelWait& rule = instance();
    rule.begin(Kind::Loop);
    rule.m_loops.append(this);
    const auto done = qScopeGuard([&] {
        rule.m_loops.removeOne(this);
        rule.end();
    });
    m_loop.exec();
    return m_completed;
}

} // namespace qv
