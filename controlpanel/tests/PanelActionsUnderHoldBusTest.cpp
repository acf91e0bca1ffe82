// Every action of the panel's windows while another program holds a file the panel or the engine
// reads: the mailbox (held exclusively, or read with a writer waiting behind the read) or one
// archive store file, in an archive with several stores. The actions are found by walking the
// panel's widget tree at run time: each tab of the main window and every button, box and list on
// it, the tray menu's entries, and every dialog those open with its own buttons, boxes and lists,
// so that an action added later is walked too. Each is triggered with real input under Xvfb (the
// whole panel against the real engine and store on the private bus, a window manager and a
// notification area), and a second click, on another widget, is made a second after it from a
// thread of its own, as a person's next click comes whatever the panel is doing: that click takes
// effect within about a second (a message box or a dialog that comes meanwhile answers it), and
// an action that met the busy file says so to the person, naming what is busy. What an earlier
// action tells later (a run that met the busy file once it was under way) is told between actions
// and names what is busy too.
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/tests/PanelTrayBusFixture.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/Shell.h"
#include "platform/outlook/NameSpace.h"
#include "tests/support/DisplayInput.h"
#include "tests/support/OtherStoreProgram.h"
#include "tests/support/WindowManagerHost.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qv;
using namespace qv::test;

namespace {

const QString s_programDir = QStringLiteral(QV_CONTROLPANEL_PROGRAM_DIR);
// The person's next click comes a second after the action's, and is to take effect within about a
// second: checked generously, for a loaded machine.
constexpr qint64 s_nextClickAfterMs = 1000;
constexpr qint64 s_answeredWithinMs = 2500;
// How long a click is waited for at all, and an action's work to end (a run it started, say).
constexpr int s_givenUpAfterMs = 15000;
constexpr int s_settledWithinMs = 30000;

// Actions judged on their own, not walked: those that end the panel (Exit Stowlet, the tray's
// Exit), put its window away (Hide; View brings it back), or set the archive up anew (the Setup
// Wizard, whose OK under a hold QuickSetupBusyMailBusTest judges).
const QStringList s_judgedApart = { QStringLiteral("cmdExit"), QStringLiteral("cmdHide"),
    QStringLiteral("Setup Wizard"), QStringLiteral("Exit"), QStringLiteral("Hide") };
// The buttons that close a dialog as such: a dialog is closed once its walk is over (with Escape).
const QStringList s_closers = { QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Close") };

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum class Hold { Mailbox, MailboxReadWithWriterWaiting, ArchiveStore };

QString holdName(Hold hold)
{
    switch (hold) {
    case Hold::Mailbox:
        return QStringLiteral("the mailbox held exclusively");
    case Hold::MailboxReadWithWriterWaiting:
        return QStringLiteral("a read of the mailbox with a writer waiting");
    case Hold::ArchiveStore:
        return QStringLiteral("one archive store held exclusively");
    }
    return {};
}

// Another program's process that the test ends when it is done with it.
class OtherProcess
{
public:
    explicit OtherProcess(const QStringList& arguments)
    {
        m_process.start(OtherStoreProgram::path(), arguments);
        EXPECT_TRUE(m_process.waitForStarted()) << "the other program did not start";
    }
    ~OtherProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherProcess(const OtherProcess&) = delete;
    OtherProcess& operator=(const OtherProcess&) = delete;

    // Whether it has printed a line that starts so.
    bool said(const QString& start)
    {
        while (m_process.canReadLine()) {
            if (QString::fromUtf8(m_process.readLine()).startsWith(start))
                m_said = true;
        }
        return m_said;
    }

private:
    QProcess m_process;
    bool m_said = false;
};

// What another program holds for as long as this lives.
class HeldFile
{
public:
    HeldFile(Hold hold, const QString& file)
    {
        constexpr int heldMs = 3600000;
        if (hold == Hold::MailboxReadWithWriterWaiting) {
            // A mail client that writes the mailbox every 100 ms and waits for as long as a read
            // lasts: its commit waits behind the read and shuts every new reader out.
            m_writer = std::make_unique<OtherProcess>(
                QStringList { QStringLiteral("write-often"), file, QString::number(heldMs), QStringLiteral("100") });
            m_reader = std::make_unique<OtherProcess>(
                QStringList { QStringLiteral("hold-read"), file, QString::number(heldMs) });
            EXPECT_TRUE(DisplayInput::runUntil([&] { return m_reader->said(QStringLiteral("reading")); }, 30000));
            // The writer's next commit is waiting behind the read.
            DisplayInput::runUntil([] { return false; }, 300);
        } else {
            m_held = std::make_unique<OtherStoreProgram>(QStringLiteral("exclusive"), file);
            EXPECT_TRUE(m_held->isReady());
        }
    }

private:
    std::unique_ptr<OtherStoreProgram> m_held;
    std::unique_ptr<OtherProcess> m_writer;
    std::unique_ptr<OtherProcess> m_reader;
};

// The person's next click, planned as the action is made and given a second later from a thread of
// its own, unless called off before.
class NextClick
{
public:
    NextClick(const DisplayInput::PlannedClick& click, qint64 atMs)
        : m_thread([this, click, atMs] {
            while (nowMs() < atMs && !m_calledOff)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_calledOff)
                return;
            m_sentAt = nowMs();
            DisplayInput::click(click);
        })
    {
    }
    ~NextClick() { callOff(); }
    NextClick(const NextClick&) = delete;
    NextClick& operator=(const NextClick&) = delete;

    // When it was given; 0 while not.
    qint64 sentAt() const { return m_sentAt; }

    // Calls it off unless it was given; when it was given, if at all.
    qint64 callOff()
    {
        m_calledOff = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sentAt;
    }

private:
    std::atomic<bool> m_calledOff { false };
    std::atomic<qint64> m_sentAt { 0 };
    std::thread m_thread;
};

// One action and what came of it.
struct Action
{
    QString name;
    // The caption of the button acted on, if any: what the panel names the action by.
    QString caption;
    qint64 clickedAt = 0;
    // When the next click was given, and when it took effect (or a dialog or message answered it);
    // 0 while not.
    qint64 nextClickAt = 0;
    qint64 answeredAt = 0;
    std::unique_ptr<NextClick> nextClick;
    // The widget the next click is given to: another tab of the main window's strip, or a widget
    // of a dialog that takes a click without acting.
    QPointer<QWidget> nextClickTo;
    QStringList told;
    QStringList dialogs;
};

// Tells of each press of a person's that reaches the widget it watches, past the application's
// own filters (the panel's rule for its waits drops input there): the click took effect.
class PressWatch : public QObject
{
public:
    explicit PressWatch(std::function<void(QObject*)> pressed)
        : m_pressed(std::move(pressed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && event->spontaneous())
            m_pressed(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_pressed;
};

// The widget that takes a click given to the widget: an item view's is its viewport.
QWidget* clickTaker(QWidget& widget)
{
    if (auto* view = qobject_cast<QAbstractScrollArea*>(&widget))
        return view->viewport();
    return &widget;
}

bool namesBusy(const QString& text)
{
    return text.contains(QStringLiteral("busy"), Qt::CaseInsensitive);
}

class PanelActionsUnderHoldBusTest : public PanelTrayBusFixture, public ::testing::WithParamInterface<Hold>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PanelTrayBusFixture::SetUp());
        Shell::setOpenHook([](const QUrl&) { return true; });
        Shell::setStartHook([](const QString&, const QStringList&) { return true; });
        // The archive filed into its yearly stores before the panel starts.
        m_engine = std::make_unique<ScenarioEngine>();
        ASSERT_TRUE(m_engine->attach());
        using outlook::NameSpace;
        m_engine->createAgents(ScenarioProfile::defaultFolderPaths({ NameSpace::FolderInbox, NameSpace::FolderSentMail,
            NameSpace::FolderCalendar, NameSpace::FolderTasks, NameSpace::FolderContacts, NameSpace::FolderNotes }));
        m_engine->start();
        ASSERT_TRUE(m_engine->waitForRun(60000));
        ASSERT_GE(storeFiles().size(), 2) << "the archive has fewer than two stores";
        m_windowManager = std::make_unique<WindowManagerHost>();
        ASSERT_TRUE(DisplayInput::runUntil([&] { return m_windowManager->isRunning(); }, 60000));
        startPanel(s_programDir);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        m_tabs = window()->findChild<QTabBar*>(QStringLiteral("tabControlOptionsTabs"));
        ASSERT_TRUE(m_tabs);
    }

    void TearDown() override
    {
        Shell::setOpenHook({});
        Shell::setStartHook({});
        exitPanel();
        m_engine.reset();
        PanelBusFixture::TearDown();
        m_windowManager.reset();
    }

    static QStringList storeFiles()
    {
        QStringList files;
        QDirIterator found(
            QDir(testHome()).filePath(QStringLiteral("stores")), QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext()) {
            const QString file = found.next();
            if (!file.endsWith(QStringLiteral("-journal")) && !file.endsWith(QStringLiteral("-wal"))
                && !file.endsWith(QStringLiteral("-shm")))
                files.append(file);
        }
        return files;
    }

    static QString largestStoreFile()
    {
        QString largest;
        for (const QString& file : storeFiles()) {
            if (largest.isEmpty() || QFileInfo(file).size() > QFileInfo(largest).size())
                largest = file;
        }
        return largest;
    }

    // The next click of the innermost action that reaches its widget answers it.
    void pressed(QObject* watched)
    {
        for (Action* action : std::as_const(m_actions)) {
            if (action->nextClickTo && clickTaker(*action->nextClickTo) == watched && action->nextClickAt != 0)
                answered(*action);
        }
    }

    // The next click of the action, given to the widget a second after the action's click.
    void planNextClick(Action& action, QWidget& to)
    {
        action.nextClickTo = &to;
        clickTaker(to)->installEventFilter(&m_pressWatch);
        const QPoint at = &to == m_tabs.data() && m_tabs->currentIndex() >= 0
            ? m_tabs->tabRect((m_tabs->currentIndex() + 1) % m_tabs->count()).center()
            : to.rect().center();
        if (const auto planned = DisplayInput::plan(to, at)) {
            action.nextClick = std::make_unique<NextClick>(*planned, action.clickedAt + s_nextClickAfterMs);
            action.nextClickAt = -1;
        }
    }

    static void answered(Action& action)
    {
        if (action.answeredAt == 0)
            action.answeredAt = nowMs();
    }

    // Runs the event loop until the condition holds, meeting every dialog and message that comes
    // meanwhile, also inside the panel's own waits and dialogs.
    bool waitFor(const std::function<bool()>& condition, int boundMs)
    {
        return DisplayInput::runUntil(
            [&] {
                meetNewDialog();
                return condition();
            },
            boundMs);
    }

    // A modal window of the panel's that the walk has not met yet: a message is read and answered
    // with its safe button; a dialog answers the action that opened it, is walked (when the action
    // is the main window's) and closed.
    void meetNewDialog()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_met.contains(modal))
            return;
        m_met.append(modal);
        const qint64 shownAt = nowMs();
        const QPointer<QWidget> dialog(modal);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (m_actions.isEmpty() || (box && isLateTell(box->text()))) {
            meetLater(*modal, shownAt);
            return;
        }
        Action& action = *m_actions.last();
        if (box) {
            action.told.append(box->text());
            answerBy(action, shownAt);
            answer(*box);
            return;
        }
        action.dialogs.append(modal->windowTitle());
        if (action.nextClick && action.nextClick->callOff() == 0) {
            // The next click was still to come: it is made in the dialog, where the person is now.
            action.nextClick.reset();
            action.nextClickAt = 0;
            if (QWidget* target = focusTargetIn(*modal)) {
                planNextClick(action, *target);
                waitFor([&] { return action.answeredAt != 0 || !dialog; }, s_givenUpAfterMs);
                action.nextClickAt = action.nextClick->callOff();
                action.nextClick.reset();
            } else {
                // Nothing in it takes a click without acting: the dialog that came answers.
                action.nextClickAt = shownAt;
                answered(action);
            }
        } else {
            answerBy(action, shownAt);
        }
        if (m_actions.size() == 1 && dialog && !qobject_cast<QFileDialog*>(modal))
            walk(*modal, modal->windowTitle(), [this, dialog] { return dialog ? focusTargetIn(*dialog) : nullptr; });
        close(dialog);
    }

    // What comes while no action is under way, or tells of an earlier action by its caption: the
    // earlier action's later word, met and answered where it comes. A next click of the current
    // action that was given already met it, and is answered by it.
    void meetLater(QWidget& modal, qint64 shownAt)
    {
        const QPointer<QWidget> dialog(&modal);
        auto* box = qobject_cast<QMessageBox*>(&modal);
        const QString what = box ? box->text() : modal.windowTitle();
        m_late.append(what);
        std::printf("  later, between actions: %s\n", qPrintable(what));
        std::fflush(stdout);
        if (!m_actions.isEmpty()) {
            Action& current = *m_actions.last();
            if (current.nextClick && current.nextClick->sentAt() != 0)
                answerBy(current, shownAt);
        }
        if (box)
            answer(*box);
        else
            close(dialog);
    }

    // Whether the message tells that an action walked before the current one could not be done.
    bool isLateTell(const QString& text) const
    {
        const QString current = m_actions.isEmpty() ? QString() : m_actions.last()->caption;
        return std::ranges::any_of(m_captionsWalked, [&](const QString& caption) {
            return caption != current && text.startsWith(caption + QStringLiteral(" could not be done now:"));
        });
    }

    // Answers the message with its safe button: while the walk closes a dialog, a question about the
    // close is answered as the close asks (OK); else with the box's safe answer.
    void answer(QMessageBox& box)
    {
        const QPointer<QWidget> dialog(&box);
        QAbstractButton* safe = m_closing ? box.defaultButton()
            : box.escapeButton()          ? box.escapeButton()
                                          : box.defaultButton();
        if (!safe && !box.buttons().isEmpty())
            safe = box.buttons().constFirst();
        if (safe)
            DisplayInput::click(*safe);
        if (!waitFor([&] { return !dialog || !dialog->isVisible(); }, 3000) && dialog && safe)
            safe->click();
    }

    // A message or dialog came: it answers the next click when that was given before it, and is
    // the action's effect before the person clicked again when not.
    static void answerBy(Action& action, qint64 shownAt)
    {
        if (action.nextClick) {
            action.nextClickAt = action.nextClick->callOff();
            action.nextClick.reset();
        }
        if (action.nextClickAt <= 0)
            action.nextClickAt = shownAt;
        if (action.answeredAt == 0)
            action.answeredAt = std::max(shownAt, action.nextClickAt);
    }

    void close(const QPointer<QWidget>& dialog)
    {
        if (!dialog || !dialog->isVisible())
            return;
        const bool outer = std::exchange(m_closing, true);
        const auto restore = qScopeGuard([&] { m_closing = outer; });
        dialog->activateWindow();
        DisplayInput::xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        if (!waitFor([&] { return !dialog || !dialog->isVisible(); }, 5000) && dialog) {
            if (auto* asDialog = qobject_cast<QDialog*>(dialog.data()))
                asDialog->reject();
            else
                dialog->close();
            waitFor([&] { return !dialog || !dialog->isVisible(); }, 5000);
        }
    }

    // A widget of the dialog that takes the focus at a click and does nothing else: a text box, a
    // list; none when there is none.
    static QWidget* focusTargetIn(const QWidget& dialog)
    {
        for (QWidget* child : dialog.findChildren<QWidget*>()) {
            if (!child->isVisible() || !child->isEnabled() || child->hasFocus()
                || !(child->focusPolicy() & Qt::ClickFocus))
                continue;
            if (qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child)
                || qobject_cast<QTextEdit*>(child) || qobject_cast<QAbstractItemView*>(child))
                return child;
        }
        return nullptr;
    }

    static QString nameOf(const QWidget& widget)
    {
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
            text = button->text();
        return QStringLiteral("%1 (%2%3)")
            .arg(widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                               : widget.objectName(),
                QString::fromLatin1(widget.metaObject()->className()),
                text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
    }

    static bool isJudgedApart(const QWidget& widget)
    {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        const QString text = button ? button->text().remove(QLatin1Char('&')) : QString();
        return s_judgedApart.contains(widget.objectName()) || (!text.isEmpty() && s_judgedApart.contains(text));
    }

    static bool isCloser(const QWidget& widget)
    {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        return button && s_closers.contains(button->text().remove(QLatin1Char('&')));
    }

    // The widgets of the window that a person acts on, as they stand now.
    static QList<QWidget*> actionable(const QWidget& window)
    {
        QList<QWidget*> found;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (!child->isVisible() || !child->isEnabled() || child->window() != &window)
                continue;
            // What belongs to a box or a list of its own is acted on through that one.
            if (child->parentWidget()
                && (qobject_cast<QComboBox*>(child->parentWidget())
                    || qobject_cast<QAbstractSpinBox*>(child->parentWidget())
                    || qobject_cast<QAbstractItemView*>(child->parentWidget()->parentWidget())))
                continue;
            if (qobject_cast<QTabBar*>(child))
                continue;
            const auto* edit = qobject_cast<QLineEdit*>(child);
            if (edit && edit->isReadOnly())
                continue;
            if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) || edit
                || qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QAbstractItemView*>(child)
                || (qobject_cast<QPlainTextEdit*>(child) && !qobject_cast<QPlainTextEdit*>(child)->isReadOnly()))
                found.append(child);
        }
        return found;
    }

    // What a person does with the widget: a click; in a box, a key typed and the box left; in a
    // list, a click on its first row.
    static void trigger(QWidget& widget)
    {
        const auto key = [](const QString& keys) {
            DisplayInput::xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30") }
                + keys.split(QLatin1Char(' ')));
        };
        if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
            const QModelIndex first = view->model() ? view->model()->index(0, 0) : QModelIndex();
            const QRect row = first.isValid() ? view->visualRect(first) : QRect();
            DisplayInput::click(*view->viewport(), row.isValid() ? row.center() : view->viewport()->rect().center());
            return;
        }
        DisplayInput::click(widget);
        if (auto* box = qobject_cast<QComboBox*>(&widget)) {
            // The keys go to the list the click opens, once it is open, as a person's would.
            DisplayInput::runUntil([box] { return box->view()->isVisible(); }, 1500);
            key(QStringLiteral("Down Return"));
        } else if (qobject_cast<QLineEdit*>(&widget) || qobject_cast<QAbstractSpinBox*>(&widget)
            || qobject_cast<QPlainTextEdit*>(&widget)) {
            key(QStringLiteral("End 1 Tab"));
        }
    }

    // The action of the widget, with the next click a second after it, given to nextTo (another
    // tab of the main window, or a widget of the dialog that takes a click without acting); none:
    // the action alone.
    void act(const QString& name, const QString& caption, const std::function<void()>& trigger, QWidget* nextTo)
    {
        auto action = std::make_unique<Action>();
        action->name = name;
        action->caption = caption;
        s_log->takeLines();
        MessageBox::takePrompts();
        // The dialog the action is made in, if any, and the waits its opening action is in: the
        // action's work has ended once that dialog is on top again with no wait but those.
        const QPointer<QWidget> actedIn(QApplication::activeModalWidget());
        const bool waitingBefore = PanelWait::isWaiting();
        const bool callingBefore = AutomationBus::waitingOnCall();
        Action& current = *action;
        m_actions.append(action.get());
        // Made from inside the wait, so that a dialog it opens (inside a call of its own, as the tray
        // menu's are) is met there.
        bool made = false;
        QTimer::singleShot(0, [&] {
            current.clickedAt = nowMs();
            trigger();
            made = true;
            // A dialog that the trigger met before it returned answered it already.
            if (current.answeredAt != 0)
                return;
            if (nextTo)
                planNextClick(current, *nextTo);
            else
                current.answeredAt = current.nextClickAt = nowMs();
        });
        // An action that closes the window the next click was to go to (a dialog's Send Now that
        // was done) took effect when the window went.
        const QPointer<QWidget> target(nextTo);
        const bool hadTarget = nextTo != nullptr;
        waitFor(
            [&] {
                if (made && current.answeredAt == 0 && hadTarget && (!target || !target->isVisible()))
                    current.answeredAt = nowMs();
                return made && current.answeredAt != 0;
            },
            s_givenUpAfterMs);
        if (current.nextClick) {
            current.nextClickAt = current.nextClick->callOff();
            current.nextClick.reset();
            if (current.nextClickAt <= 0 || current.nextClickAt > current.answeredAt)
                current.nextClickAt = current.answeredAt;
        }
        if (current.nextClickTo)
            clickTaker(*current.nextClickTo)->removeEventFilter(&m_pressWatch);
        // The action's work ends, whatever dialogs it opened met.
        waitFor(
            [&] {
                return QApplication::activeModalWidget() == actedIn.data() && (waitingBefore || !PanelWait::isWaiting())
                    && (callingBefore || !AutomationBus::waitingOnCall());
            },
            s_settledWithinMs);
        waitFor([] { return false; }, 200);
        m_actions.removeLast();
        if (!caption.isEmpty() && !m_captionsWalked.contains(caption))
            m_captionsWalked.append(caption);
        judge(current);
    }

    void judge(Action& action)
    {
        ++m_walked;
        const qint64 took
            = action.answeredAt > 0 && action.nextClickAt > 0 ? action.answeredAt - action.nextClickAt : -1;
        // The panel's own lines, taken so that an action in a dialog answers for its own: what the
        // engine logs of its own runs meanwhile is the engine's to tell.
        const QStringList busyLines = s_log->takeLines()
                                          .filter(QRegularExpression(QStringLiteral("is busy|\\(440\\)")))
                                          .filter(QRegularExpression(QStringLiteral("^StowletControl ")));
        for (const MessageBox::Prompt& prompt : MessageBox::takePrompts()) {
            if (!action.told.contains(prompt.text) && !m_late.contains(prompt.text))
                action.told.append(prompt.text);
        }
        const bool toldBusy = std::ranges::any_of(action.told, namesBusy) || showsBusy();
        QString report = QStringLiteral("%1: next click answered after %2 ms").arg(action.name).arg(took);
        if (!action.dialogs.isEmpty())
            report += QStringLiteral("; dialogs: ") + action.dialogs.join(QStringLiteral(", "));
        if (!action.told.isEmpty())
            report += QStringLiteral("; told: ") + action.told.join(QStringLiteral(" | "));
        if (!busyLines.isEmpty())
            report += QStringLiteral("; busy lines: ") + busyLines.join(QStringLiteral(" | "));
        std::printf("  %s\n", qPrintable(report));
        std::fflush(stdout);
        if (took < 0 || took > s_answeredWithinMs)
            m_slow.append(report);
        if (!busyLines.isEmpty() && !toldBusy)
            m_untold.append(report);
    }

    // Whether a window of the panel shows a value as busy now.
    static bool showsBusy()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (const QLabel* label : top->findChildren<QLabel*>()) {
                if (label->isVisible() && namesBusy(label->text()))
                    return true;
            }
            for (const QAbstractItemView* view : top->findChildren<QAbstractItemView*>()) {
                const QAbstractItemModel* model = view->model();
                if (!view->isVisible() || !model)
                    continue;
                for (const QModelIndex& hit : model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("Busy"),
                         -1, Qt::MatchContains | Qt::MatchRecursive)) {
                    if (hit.isValid())
                        return true;
                }
            }
        }
        return false;
    }

    // Walks the window's actions as they stand, each once: the next click goes to another tab in the
    // main window, and where focusTarget says in a dialog.
    // Given `within`: only the widgets that are not its own children, or (outside) only those.
    void walk(QWidget& top, const QString& where, const std::function<QWidget*()>& focusTarget,
        const QWidget* within = nullptr, bool outside = false)
    {
        const QPointer<QWidget> alive(&top);
        const bool inMainWindow = &top == window();
        for (const QPointer<QWidget>& widget : [&] {
                 QList<QPointer<QWidget>> list;
                 for (QWidget* found : actionable(top)) {
                     if (!within || (found->parentWidget() == within) == outside)
                         list.append(found);
                 }
                 return list;
             }()) {
            if (!alive || !alive->isVisible())
                return;
            if (!widget || !widget->isVisible() || !widget->isEnabled() || m_walkedWidgets.contains(widget.data()))
                continue;
            if (isJudgedApart(*widget) || (!inMainWindow && isCloser(*widget))) {
                m_apart.insert(nameOf(*widget));
                continue;
            }
            m_walkedWidgets.insert(widget.data());
            QWidget* nextTo = inMainWindow ? m_tabs.data() : focusTarget();
            if (nextTo == widget.data())
                nextTo = nullptr;
            QWidget& acted = *widget;
            const auto* button = qobject_cast<const QAbstractButton*>(&acted);
            act(
                where + QStringLiteral(": ") + nameOf(acted), button ? BusyTold::captionOf(*button) : QString(),
                [&acted] { trigger(acted); }, nextTo);
        }
    }

    void selectTab(int index)
    {
        // An earlier action's later word that comes as the tab is clicked takes the click: once it is
        // answered, the tab is clicked again.
        for (int attempt = 0; attempt < 3 && m_tabs->currentIndex() != index; ++attempt) {
            const qsizetype lateBefore = m_late.size();
            DisplayInput::click(*m_tabs, m_tabs->tabRect(index).center());
            waitFor([&] { return m_tabs->currentIndex() == index || m_late.size() > lateBefore; }, s_givenUpAfterMs);
        }
    }

    // Every tab of the main window, walked in turn, then the window's own buttons (Stop/Start), the
    // tabs again (an agent's settings take changes only while the engine is stopped), and the tray
    // menu's entries.
    void walkThePanel()
    {
        // The window's own buttons below the tabs are its direct children; the tabs' pages hold the
        // rest.
        const QWidget* own = window();
        walkTheTabs(own);
        selectTab(0);
        walk(
            *window(), QStringLiteral("main window"), [] { return nullptr; }, own, true);
        walkTheTabs(own);
        // The engine stopped, every editing control is offered.
        const QStringList unwalked = unwalkedActions();
        EXPECT_TRUE(unwalked.isEmpty()) << "not walked: " << unwalked.join(QStringLiteral(", ")).toStdString();
        for (const NotificationAreaHost::MenuEntry& entry : s_host->menu()) {
            if (s_judgedApart.contains(entry.label) || !entry.enabled || entry.label.isEmpty())
                continue;
            walkTrayEntry(entry.label);
        }
    }

    void walkTheTabs(const QWidget* own)
    {
        const int tabs = m_tabs->count();
        for (int index = 0; index < tabs; ++index) {
            selectTab(index);
            ASSERT_EQ(m_tabs->currentIndex(), index) << "the main window does not answer";
            const QString where = QStringLiteral("main window, tab ") + m_tabs->tabText(index);
            // An action may leave its tab or change what is enabled on it: the rest of the tab is
            // walked once it is back, until a round walks nothing more.
            for (int walkedBefore = -1; walkedBefore != m_walked;) {
                walkedBefore = m_walked;
                selectTab(index);
                walk(
                    *window(), where, [] { return nullptr; }, own);
            }
        }
    }

    // What each tab of the main window offers now and the walk passed over: none, unless an
    // action that left its tab kept the walk from the rest of it.
    QStringList unwalkedActions()
    {
        QStringList unwalked;
        for (int index = 0; index < m_tabs->count(); ++index) {
            selectTab(index);
            for (QWidget* found : actionable(*window())) {
                if (!m_walkedWidgets.contains(found) && !isJudgedApart(*found))
                    unwalked << m_tabs->tabText(index) + QStringLiteral(": ") + nameOf(*found);
            }
        }
        return unwalked;
    }

    void walkTrayEntry(const QString& label)
    {
        act(
            QStringLiteral("tray menu: ") + label, label,
            [&] { EXPECT_TRUE(s_host->clickMenuItem(label)) << label.toStdString(); },
            window()->isVisible() ? m_tabs.data() : nullptr);
        ++m_trayEntries;
    }

    std::unique_ptr<ScenarioEngine> m_engine;
    std::unique_ptr<WindowManagerHost> m_windowManager;
    QPointer<QTabBar> m_tabs;
    PressWatch m_pressWatch { [this](QObject* watched) { pressed(watched); } };
    QList<Action*> m_actions; // the innermost last
    QList<QPointer<QWidget>> m_met;
    QSet<const QWidget*> m_walkedWidgets;
    QSet<QString> m_apart;
    bool m_closing = false;
    int m_walked = 0;
    int m_trayEntries = 0;
    QStringList m_slow;
    QStringList m_untold;
    // The captions of the actions walked so far, and what came between actions.
    QStringList m_captionsWalked;
    QStringList m_late;
};

TEST_P(PanelActionsUnderHoldBusTest, EveryActionAnswersTheNextClickAndTellsWhatIsBusy)
{
    const Hold hold = GetParam();
    const HeldFile held(hold, hold == Hold::ArchiveStore ? largestStoreFile() : mailboxFile());
    ASSERT_FALSE(HasFailure());
    std::printf("Under %s:\n", qPrintable(holdName(hold)));
    walkThePanel();
    std::printf("Judged apart: %s\n", qPrintable(QStringList(m_apart.values()).join(QStringLiteral(", "))));
    // The walk found the panel's actions: the tabs' own, the dialogs' and the tray's.
    EXPECT_GE(m_walked, 40);
    EXPECT_GE(m_trayEntries, 2);
    EXPECT_TRUE(m_slow.isEmpty()) << "the next click was not answered within " << s_answeredWithinMs << " ms after:\n"
                                  << m_slow.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(m_untold.isEmpty()) << "a busy failure was not told to the person after:\n"
                                    << m_untold.join(QLatin1Char('\n')).toStdString();
    // What came later, between actions, is an earlier action's word that the busy file stopped it.
    for (const QString& late : std::as_const(m_late))
        EXPECT_TRUE(namesBusy(late)) << "came between actions without naming what is busy: " << late.toStdString();
}

// Each hold is a program of its own (QV_HOLD), so that each is a test entry of its own.
INSTANTIATE_TEST_SUITE_P(Holds, PanelActionsUnderHoldBusTest, ::testing::Values(Hold(QV_HOLD)),
    [](const ::testing::TestParamInfo<Hold>& info) {
        switch (info.param) {
        case Hold::Mailbox:
            return std::string("MailboxHeld");
        case Hold::MailboxReadWithWriterWaiting:
            return std::string("MailboxReadWithWriterWaiting");
        case Hold::ArchiveStore:
            return std::string("ArchiveStoreHeld");
        }
        return std::string();
    });

} // namespace
