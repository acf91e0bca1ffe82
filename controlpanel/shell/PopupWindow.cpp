#include "controlpanel/shell/PopupWindow.h"

#include "controlpanel/shell/AboutForm.h"
#include "controlpanel/shell/BackupManager.h"
#include "controlpanel/shell/BlankTab.h"
#include "controlpanel/shell/PanelTrayIcon.h"
#include "controlpanel/shell/PanelWait.h"
#include "controlpanel/shell/PredictiveStartForm.h"
#include "controlpanel/shell/PurgeNoticeForm.h"
#include "controlpanel/shell/QuickSetupPanel.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/EngineClient.h"
#include "interfaces/ProgramSkeleton.h"
#include "interfaces/ReleaseSettling.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/RemoteObject.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/LayoutMetric.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/desktop/WindowActivation.h"
#include "platform/desktop/WindowManagerNotices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>

namespace qv {

const QStringList PopupWindow::tabKeys { QStringLiteral("Summary"), QStringLiteral("Periods"), QStringLiteral("Agents"),
    QStringLiteral("Import"), QStringLiteral("Backup"), QStringLiteral("Log") };

namespace {

    const QString s_section = QStringLiteral("Componants.StowletControl.");
    const QString s_controlPanel = QStringLiteral("Strings.ControlPanel.");

    bool settingBool(const QVariant& content)
    {
        return content.toBool();
    }

    const ConfigSetting<bool> s_hidden { "Hidden", "Boolean", true, MissingKey::Create, &settingBool };

    // The backup timer's interval: a minute.
    constexpr int backupInterval = 60000;
    // How long the unload waits for the engine to end once the panel has let go of it.
    constexpr int engineEndTimeoutMs = 10000;
    // What the window's height adds below the button row, in twips.
    constexpr int windowHeightAllowance = 300;

    // The design captions and tips of the six tabs, which FillForm replaces.
    const QList<std::pair<const char*, const char*>> s_designTabs { { "Summary", "Summary data" },
        { "Periods", "Period Configuration" }, { "Agents", "Agent Configuration" }, { "Import", "Import Items" },
        { "Storage && Backup", "Backup Configuration" }, { "Activity Log", "Log of Orvane Stowlet activity" } };

    QPixmap splashPicture(const QSize& size)
    {
        QPixmap picture(size);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(32, 72, 140));
        sky.setColorAt(1, QColor(150, 190, 230));
        painter.fillRect(picture.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A filing drawer with its label.
        painter.setBrush(QColor(240, 236, 224));
        painter.drawRoundedRect(QRectF(40, 70, 140, 110), 8, 8);
        painter.setBrush(QColor(120, 96, 60));
        painter.drawRoundedRect(QRectF(85, 105, 50, 14), 4, 4);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPointSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 16, size.width(), 40), Qt::AlignCenter, QStringLiteral("Stowlet"));
        return picture;
    }

} // namespace

// Watches the application's input for a click or a key on the window or one of its controls.
class PopupWindow::UserInputWatch : public QObject
{
public:
    explicit UserInputWatch(PopupWindow& window)
        : QObject(&window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            // Asked before the rule for the panel's waits is: input it refuses is no one's.
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &m_window
                && PanelWait::admits(watched))
                m_window.viewOnUserInput();
            break;
        default:
            break;
        }
        return false;
    }

private:
    PopupWindow& m_window;
};

PopupWindow::BusyScope::BusyScope(PopupWindow& window)
    : m_window(window)
{
    ++m_window.m_busy;
}

PopupWindow::BusyScope::~BusyScope()
{
    if (--m_window.m_busy == 0 && m_window.m_unloadRequested)
        m_window.requestUnload();
}

PopupWindow::PopupWindow(ProgramSkeleton& skeleton, QWidget* parent)
    : QWidget(parent)
    , m_skeleton(skeleton)
{
    setObjectName(module);
    // The rule for the panel's waits follows every call from here on.
    PanelWait::instance();
    createControls();
    new UserInputWatch(*this);
    m_windowManager = new WindowManagerNotices(*this);
    connect(m_windowManager, &WindowManagerNotices::closeRequested, this, &PopupWindow::closeAsAsked);
    connect(m_windowManager, &WindowManagerNotices::stateChanged, this, &PopupWindow::viewIfRestoredByUser);
    m_shutdownNotHeard.setSingleShot(true);
    m_shutdownNotHeard.setInterval(shutdownHeardWithinMs);
    connect(&m_shutdownNotHeard, &QTimer::timeout, this, &PopupWindow::requestUnload);
    // The engine answers again: its Run events tell the window what it has, and the window offers
    // what its state offers (once the rows under way are done, which offer it then).
    m_pendingRun.setSettled([this] {
        showEngineWait();
        if (m_rowsUnderWay == 0)
            showRunOffer();
    });
}

PopupWindow::~PopupWindow()
{
    m_events.disconnect();
}

void PopupWindow::createControls()
{
    m_strip = new QFrame(this);
    m_strip->setObjectName(QStringLiteral("tabControlOptions"));
    m_strip->setFrameShape(QFrame::StyledPanel);
    // Where the form's design puts the strip; FillForm sets only its size.
    TwipsLayout(this).place(m_strip, stripLeft, stripTop, 8880, 5880);
    m_tabBar = new QTabBar(m_strip);
    m_tabBar->setObjectName(QStringLiteral("tabControlOptionsTabs"));
    for (qsizetype i = 0; i < tabKeys.size(); ++i) {
        const int index = m_tabBar->addTab(QString::fromLatin1(s_designTabs.at(i).first));
        m_tabBar->setTabData(index, tabKeys.at(i));
        m_tabBar->setTabToolTip(index, QString::fromLatin1(s_designTabs.at(i).second));
    }
    // The strip's own switching (a press, the arrow keys, the wheel) goes through selectTab, so
    // that the tab being left is asked first.
    m_tabBar->installEventFilter(this);

    const auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    m_hideButton = makeButton("cmdHide", "Hide");
    m_stopStartButton = makeButton("cmdStopStart", "Stop/Start");
    m_exitButton = makeButton("cmdExit", "Exit Stowlet");
    connect(m_hideButton, &QPushButton::clicked, this, &PopupWindow::cmdHideClick);
    connect(m_stopStartButton, &QPushButton::clicked, this, &PopupWindow::cmdStopStartClick);
    connect(m_exitButton, &QPushButton::clicked, this, &PopupWindow::cmdExitClick);

    m_splash = new QLabel(this);
    m_splash->setObjectName(QStringLiteral("picSplash"));
    m_splash->setPixmap(splashPicture(splashSize));
    m_splash->setAlignment(Qt::AlignCenter);
    m_splash->hide();

    setQuickSetupPanel(new QuickSetupPanel(m_context, this));

    m_backupTimer = new QTimer(this);
    m_backupTimer->setObjectName(QStringLiteral("tmrBackupTimer"));
    m_backupTimer->setInterval(backupInterval);
    connect(m_backupTimer, &QTimer::timeout, this, &PopupWindow::onBackupTimer);
    m_context.setBackupTimerSwitch([this](bool on) {
        if (on)
            m_backupTimer->start();
        else
            m_backupTimer->stop();
    });
}

void PopupWindow::setQuickSetupPanel(QuickSetupPanel* panel)
{
    if (m_quickSetup)
        m_quickSetup->deleteLater();
    m_quickSetup = panel;
    m_quickSetup->hide();
    connect(m_quickSetup, &QuickSetupPanel::okChosen, this, [this] { Visible(PopupEvents::QuickSetupOK); });
    connect(m_quickSetup, &QuickSetupPanel::configureMoreChosen, this, [this] { Visible(PopupEvents::MoreConfig); });
    connect(m_quickSetup, &QuickSetupPanel::cancelChosen, this, [this] { Visible(PopupEvents::Hide); });
    connect(m_quickSetup, &QuickSetupPanel::recoverChosen, this, [this] { Visible(PopupEvents::Recover); });
    connect(m_quickSetup, &QuickSetupPanel::agentsReplaced, this, [this] {
        for (const auto& page : m_tabs)
            page->agentsReplaced();
    });
}

void PopupWindow::addTab(std::unique_ptr<PanelTab> tab)
{
    // A page under a key already held takes that one's place.
    const auto held = std::find_if(
        m_tabs.begin(), m_tabs.end(), [&](const std::unique_ptr<PanelTab>& page) { return page->key() == tab->key(); });
    if (held == m_tabs.end()) {
        m_tabs.push_back(std::move(tab));
        return;
    }
    if (QWidget* page = (*held)->page(); page && page != tab->page())
        page->deleteLater();
    *held = std::move(tab);
}

PanelTab* PopupWindow::tab(const QString& key) const
{
    for (const auto& tab : m_tabs) {
        if (tab->key() == key)
            return tab.get();
    }
    return nullptr;
}

void PopupWindow::completePages()
{
    QStringList keys = tabKeys;
    keys.append(attentionKey);
    for (const QString& key : keys) {
        if (!tab(key))
            addTab(std::make_unique<BlankTab>(key, this));
    }
}

std::vector<QWidget*> PopupWindow::pages(bool withLog) const
{
    std::vector<QWidget*> result;
    for (const QString& key : tabKeys) {
        if (key == QLatin1String("Log") && !withLog)
            continue;
        if (PanelTab* page = tab(key))
            result.push_back(page->page());
    }
    return result;
}

std::vector<QWidget*> PopupWindow::buttons() const
{
    return { m_hideButton.data(), m_exitButton.data(), m_stopStartButton.data() };
}

// ---- Life cycle

void PopupWindow::load()
{
    const BusyScope busy(*this);
    completePages();
    m_trap.run("Form_Load", [this] {
        m_context.setConfig(ConfigClient::root());
        setWindowTitle(text(QStringLiteral("Strings.PopupFormTitle")));
        // The tip is read afresh at every image change, so that a changed text shows at the next.
        m_tray = std::make_unique<PanelTrayIcon>(AppFolders::programFolder(), windowIcon(),
            [this]() -> QString { return productName() + QLatin1Char(' ') + text(QStringLiteral("Strings.SystemTrayTip")); });
        connect(m_tray.get(), &PanelTrayIcon::viewChosen, this, [this] { Visible(PopupEvents::View); });
        connect(m_tray.get(), &PanelTrayIcon::hideChosen, this, [this] { Visible(PopupEvents::Hide); });
        connect(m_tray.get(), &PanelTrayIcon::exitChosen, this, &PopupWindow::mPopExitClick);
        connect(m_tray.get(), &PanelTrayIcon::startStopChosen, this, &PopupWindow::cmdStopStartClick);
        connect(m_tray.get(), &PanelTrayIcon::aboutChosen, this, &PopupWindow::mPopAboutClick);
        connect(&m_tray->icon(), &TrayIcon::availableChanged, this, &PopupWindow::onTrayAvailableChanged);
        // The menu's notice is read afresh as it opens, and as the panel's waits begin and end.
        connect(m_tray->menu(), &QMenu::aboutToShow, this, &PopupWindow::showEngineWait);
        connect(&PanelWait::instance(), &PanelWait::refusingChanged, this, &PopupWindow::showEngineWait);
        connect(&AutomationBus::instance(), &AutomationBus::answersAgain, this, &PopupWindow::showEngineWait);
        m_formLayout = ConfigClient::requiredRoot().Entry(FormLayoutMetrics::section);
        m_state = PopupStates::Unloaded;
        if (attachToEngine())
            bindEngine();
        if (!m_engine) {
            m_loadFailure = QStringLiteral("Fatal - Unable to connect to Stowlet");
            m_trap.log("Form_Load", m_loadFailure);
            requestUnload();
            return;
        }
        m_context.setMetrics(m_skeleton.readLayoutMetrics());
        fillForm();
        Visible(PopupEvents::Load);
    });
}

AttachResult PopupWindow::attachToEngine()
{
    if (EngineClient::isAttached())
        return {};
    // Timers tick while the attach waits on the bus, which may be starting the engine.
    QTimer slow;
    slow.setSingleShot(true);
    QPointer<QMessageBox> notice;
    connect(&slow, &QTimer::timeout, this,
        [&notice] { notice = MessageBox::notice(engineStartingText, {}, MessageBox::Icon::Information); });
    slow.start(engineStartNoticeMs);
    const AttachResult attached = EngineClient::attach();
    if (notice)
        notice->close();
    return attached;
}

void PopupWindow::bindEngine()
{
    if (!EngineClient::isAttached())
        return;
    m_engine = EngineClient::stowlet();
    if (!m_engine)
        return;
    watchEngine();
    m_context.setEngine(m_engine);
    m_events.onActivity = [this](EngineActivity activity) { onActivity(activity); };
    m_events.onConfigured = [this](bool configured) { onConfigured(configured); };
    m_events.onRun = [this](bool running) { onRun(running); };
    m_events.onNotify = [this](SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer) {
        onNotify(type, details, answer);
    };
    m_events.onReadvised = [this] { onReadvised(); };
    m_events.onNotifyWithdrawn = [this] { withdrawPurgeNotice(); };
    m_events.connect(m_engine);
    // Backups fall due only while a panel holds the engine.
    m_engine.SetBackupEnabled(true);
}

void PopupWindow::watchEngine()
{
    const std::shared_ptr<RemoteObject> remote = m_engine.handle().remote();
    if (!remote)
        return;
    m_engineProcess = remote->owner();
    AutomationBus& bus = AutomationBus::instance();
    // Connected before any page watches an engine of its own (the backup manager its run's), so that
    // a page told of the engine's end finds the window's engine let go of already.
    connect(&bus, &AutomationBus::clientGone, this, &PopupWindow::onEngineGone, Qt::UniqueConnection);
    bus.watchClient(m_engineProcess);
}

void PopupWindow::onEngineGone(const QString& process)
{
    if (process.isEmpty() || process != m_engineProcess)
        return;
    m_engineProcess.clear();
    if (m_released || m_unloadRequested)
        return;
    const BusyScope busy(*this);
    m_trap.log("mobjStowlet_Gone",
        QStringLiteral("The engine ended unexpectedly (its process %1 left the bus): the panel attaches to an engine "
                       "again")
            .arg(process));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_engineEnds.append(now);
    while (m_engineEnds.size() > engineEndsAtMost)
        m_engineEnds.removeFirst();
    // A question of the engine that has gone is moot, and so is everything read of it; a Start or
    // Stop it may never have had is asked again of the next.
    withdrawPurgeNotice();
    if (m_pendingRun.isPending())
        m_runAskedOfEngineGone = m_pendingRun.pendingValue().toBool();
    forgetEngine();
    // The stopped look: the window, its offer, the tray icon (also one still turning for a run
    // that went with the engine) and the backup timer.
    m_backupAfterRun = false;
    followEngine(std::nullopt, false);
    showRunEnded();
    m_backupTimer->stop();
    if (m_engineNotice)
        m_engineNotice->close();
    m_engineNotice = MessageBox::notice(engineEndedText, {}, MessageBox::Icon::Exclamation);
    if (std::exchange(m_attachQueued, true))
        return;
    // Once no call of this process waits: those to the engine that has gone end as it leaves.
    AutomationBus::instance().afterCalls(this, [this] {
        m_attachQueued = false;
        attachAgain();
    });
}

void PopupWindow::forgetEngine()
{
    m_pendingRun.forget();
    const auto noticed = qScopeGuard([this] { showEngineWait(); });
    Q_EMIT releasingEngine();
    m_events.disconnect();
    m_context.setEngine({});
    m_engine = {};
    m_engineProcess.clear();
    EngineClient::detach();
}

void PopupWindow::attachAgain()
{
    if (m_released || m_unloadRequested || m_engine)
        return;
    const BusyScope busy(*this);
    if (m_engineEnds.size() >= engineEndsAtMost
        && QDateTime::currentMSecsSinceEpoch() - m_engineEnds.first() < engineEndsWithinMs) {
        endWithoutEngine(QStringLiteral("it ended %1 times within %2 seconds")
                             .arg(engineEndsAtMost)
                             .arg(engineEndsWithinMs / 1000));
        return;
    }
    if (const AttachResult attached = attachToEngine(); !attached) {
        endWithoutEngine(attached.reason());
        return;
    }
    const bool bound = m_trap.run("mobjStowlet_Gone", [this] {
        bindEngine();
        if (!m_engine)
            throw AutomationError::objectNotSet();
        // The engine tells what it has as it begins, as at the panel's start (the Load row's Begin):
        // its configuration, which the window shows already, and whether it runs. Another client may
        // have begun it already; it then tells the same again.
        m_takenByReading = {};
        if (m_state != PopupStates::UnconfiguredVisible && m_state != PopupStates::UnconfiguredHidden)
            m_takenByReading.configured = true;
        m_engine.Begin();
    });
    if (bound) {
        m_trap.log("mobjStowlet_Gone", QStringLiteral("Attached to the engine again"));
        if (const std::optional<bool> run = std::exchange(m_runAskedOfEngineGone, std::nullopt))
            askRun(*run);
        // The page in front reads the engine afresh; the others do as they are selected.
        if (!m_strip->isHidden())
            tabClick();
        m_context.engineHeldAgain();
        return;
    }
    // Ended again before it began (its end, when it was seen, attaches again), or never bound.
    if (!m_engine && !m_attachQueued)
        endWithoutEngine(QStringLiteral("Unable to connect to Stowlet"));
}

void PopupWindow::endWithoutEngine(const QString& reason)
{
    m_engineLost = reason;
    m_trap.log("mobjStowlet_Gone", QStringLiteral("Fatal - Unable to connect to Stowlet again: ") + reason);
    if (m_engineNotice)
        m_engineNotice->close();
    // Told before the window unloads, whose end ends the program.
    MessageBox::show(engineLostText + reason, MessageBox::Buttons::Ok, {}, MessageBox::Icon::Critical);
    requestUnload();
}

void PopupWindow::withdrawPurgeNotice()
{
    // Closed as the close box closes it: it answers "keep" and writes nothing.
    if (m_purgeNotice && m_purgeNotice->isVisible())
        m_purgeNotice->reject();
}

void PopupWindow::requestUnload()
{
    m_unloadRequested = true;
    if (m_busy > 0 || m_unloadScheduled || m_released)
        return;
    m_unloadScheduled = true;
    // From the event loop, once no call of this process waits: nothing of the row or the event
    // that asked for the unload runs after it.
    AutomationBus::instance().afterCalls(this, [this] { m_skeleton.unload(); });
}

void PopupWindow::releaseAll()
{
    if (m_released)
        return;
    m_released = true;
    m_backupTimer->stop();
    hide();
    m_trap.run("Form_Unload", [this] {
        ConfigClient::requiredRoot().SaveToFile();
        m_tray.reset();
        if (BackupManager* manager = m_context.backupManager())
            manager->unload();
        if (m_engineNotice)
            m_engineNotice->close();
        const QString engineProcess = ReleaseSettling::ownerOf(EngineClient::connector());
        forgetEngine();
        // The engine ends once its last client has let go; its objects give their counts back to
        // the error log as it does, before this panel's stop is noted. An engine that does not
        // answer is not waited for: it ends once it runs again.
        if (!AutomationBus::instance().isSilent(engineProcess))
            ReleaseSettling::awaitDeparture(engineProcess, engineEndTimeoutMs);
        m_formLayout = {};
        m_context.setConfig({});
    });
    Q_EMIT unloaded();
}

void PopupWindow::closeAsAsked(quint32 madeAt)
{
    m_closeMadeAt = madeAt != 0 ? std::optional(madeAt) : std::nullopt;
    close();
    m_closeMadeAt.reset();
}

void PopupWindow::closeEvent(QCloseEvent* event)
{
    // The unload is never cancelled, but inside a wait, or under a dialog that opened after it, it is
    // held until nothing holds it any longer: the window stays meanwhile. Held, it lapses once the
    // person acts on the panel otherwise (answers that dialog, say): the close was made before they
    // saw what came up, and must not fire after whatever they answer next.
    if (!PanelWait::admits(this)) {
        event->ignore();
        PanelWait::whenAdmittedUnlessOvertaken(this, m_closeMadeAt, [this] { requestUnload(); });
        return;
    }
    event->accept();
    if (m_busy == 0 && !AutomationBus::waitingOnCall()) {
        // Under way at once: what comes for the window from here on (a second start's View, say)
        // finds it ending.
        m_unloadRequested = true;
        m_skeleton.unload();
    } else {
        requestUnload();
    }
}

void PopupWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Form_Activate: a window whose state says hidden goes back out of sight when the program
    // shows it. A show by the window manager (the user restoring the window) is no such show.
    if (!event->spontaneous() && isHiddenState(m_state))
        QMetaObject::invokeMethod(this, &PopupWindow::hideIfHiddenState, Qt::QueuedConnection);
}

void PopupWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A minimized window goes to the tray; its state stays visible and View brings it back.
    // Without a notification area it stays minimized on the taskbar, where it can be reached.
    if (isMinimized() && trayAvailable()) {
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
        return;
    }
    // Brought back from the taskbar (by the taskbar, the window manager or the keyboard): looked
    // at once the change has settled, since View itself restores the window on its way. Not while
    // the window manager first takes a window that the panel showed and at once put away: it may
    // report the window normal for a moment before it iconifies it, which is no restore.
    if ((static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized) && !isMinimized()
        && (!WindowManagerNotices::isAvailable() || m_windowManager->hasHadItPutAway()))
        QMetaObject::invokeMethod(this, &PopupWindow::viewIfRestoredByUser, Qt::QueuedConnection);
}

void PopupWindow::hideIfHiddenState()
{
    if (isHiddenState(m_state))
        putAway();
}

bool PopupWindow::isPutAwayOnTaskbar() const
{
    return isHiddenState(m_state) && !trayAvailable() && isVisible() && !m_released && !m_unloadRequested;
}

void PopupWindow::viewIfRestoredByUser()
{
    // A window the user has in front of them is in a visible state, as after a tray View. Also
    // when the panel heard of the put away only after the restore, so that the toolkit saw the
    // window normal throughout: the window manager has had it put away and shows it now.
    if (isPutAwayOnTaskbar() && !isMinimized()
        && (!WindowManagerNotices::isAvailable() || m_windowManager->hasHadItPutAway()))
        Visible(PopupEvents::View);
}

void PopupWindow::viewOnUserInput()
{
    // Where no window manager minimizes it, a window put away stays on the screen: a click or a
    // key there is the user's at a window they see, which is first brought into a visible state
    // (View), so that the control they use acts as in that state.
    if (isPutAwayOnTaskbar())
        Visible(PopupEvents::View);
}

bool PopupWindow::trayAvailable() const
{
    return m_tray && m_tray->icon().isAvailable();
}

void PopupWindow::putAway()
{
    if (trayAvailable())
        hide();
    else if (!isMinimized() || !isVisible())
        showMinimized();
}

void PopupWindow::onTrayAvailableChanged(bool available)
{
    // A notification area that comes takes a window put away on the taskbar; one that goes leaves
    // the window reachable there.
    if (!isHiddenState(m_state) || m_released)
        return;
    if (available)
        hide();
    else
        showMinimized();
}

QString PopupWindow::productName() const
{
    return text(QStringLiteral("Strings.ProductName"));
}

QString PopupWindow::version() const
{
    return AppFolders::programVersion();
}

// ---- Engine events

void PopupWindow::onActivity(EngineActivity activity)
{
    const BusyScope busy(*this);
    ++m_engineEventsHeard;
    if (activity == EngineActivity::Start || activity == EngineActivity::Complete || activity == EngineActivity::Stop)
        ++m_runActivitiesHeard;
    m_trap.run("mobjStowlet_Activity", [&] {
        switch (activity) {
        case EngineActivity::Start:
            if (m_tray)
                m_tray->setState(QStringLiteral("Processing"));
            // Newer than a run's end held for the rows under way; a row that draws its state's
            // look over it draws it again once the rows are done.
            if (m_rowsUnderWay > 0)
                m_runLookDuringRow = RunLook::Started;
            break;
        case EngineActivity::Complete:
        case EngineActivity::Stop:
            showRunEnded();
            if (m_backupAfterRun) {
                m_backupAfterRun = false;
                checkBackupAfterCalls();
            }
            break;
        case EngineActivity::Shutdown:
            requestUnload();
            break;
        case EngineActivity::Other:
            break;
        }
    });
}

void PopupWindow::onConfigured(bool configured)
{
    hearEngineState(&HeardState::configured, configured,
        configured ? PopupEvents::Configured : PopupEvents::Unconfigured);
}

void PopupWindow::onRun(bool running)
{
    hearEngineState(&HeardState::running, running, running ? PopupEvents::Run : PopupEvents::Stop);
}

void PopupWindow::hearEngineState(std::optional<bool> HeardState::*field, bool value, PopupEvents event)
{
    // Heard while the engine is read again, or while a state row is under way: kept, and applied
    // once that is done.
    const BusyScope busy(*this);
    ++m_engineEventsHeard;
    const std::optional<bool> taken = std::exchange(m_takenByReading.*field, std::nullopt);
    if (m_readingEngine) {
        m_heardWhileReading.*field = value;
        return;
    }
    if (isHeldForTheRow(event)) {
        m_heardDuringRow.*field = value;
        return;
    }
    // Newer than one of its kind kept for the rows under way, which is followed no longer.
    (m_heardDuringRow.*field).reset();
    // The engine may send the event of a change after its answers to a reading after a drop have
    // told of it: the first event after the reading that tells what the reading took, where the
    // state has no row for it, has been followed already.
    if (taken == value && !PopupStateTable::find(m_state, event))
        return;
    Visible(event);
}

void PopupWindow::showRunEnded()
{
    // The icon goes back to the state's own look: a run that ends after a stop (its Activity comes
    // after the Run event) leaves the engine stopped. Inside a row, the look waits for the row's
    // next state.
    if (m_rowsUnderWay > 0) {
        m_runLookDuringRow = RunLook::Ended;
        return;
    }
    if (m_tray)
        m_tray->setState(isRunningState(m_state) ? QStringLiteral("Running") : QStringLiteral("Stopped"));
}

void PopupWindow::showRunLookHeld()
{
    switch (std::exchange(m_runLookDuringRow, RunLook::None)) {
    case RunLook::Ended:
        showRunEnded();
        break;
    case RunLook::Started:
        if (m_tray && isRunningState(m_state))
            m_tray->setState(QStringLiteral("Processing"));
        break;
    case RunLook::None:
        break;
    }
}

bool PopupWindow::isHeldForTheRow(PopupEvents event) const
{
    // A row that waits on the engine or the configuration before it sets its next state (Run's
    // FormRun reads the engine, View writes "Hidden" first) would set that state over whatever a
    // row run meanwhile set: every event of the engine heard then is the newer word, taken once the
    // rows are done. So is one that the state a row left meanwhile does not expect.
    return m_rowsUnderWay > 0 && popupStateName(m_state).size() > 0
        && (m_rowsBeforeTheirState > 0 || !PopupStateTable::find(m_state, event));
}

void PopupWindow::onReadvised()
{
    // The engine's events of the time it had dropped this panel were missed: its state is read
    // again, and whether a run is under way, since the Activity that ended one may be among them.
    // An event heard during a read may be newer than what the read gives: the engine is read
    // again after it, a few times at most; then what was heard last is followed too.
    constexpr int reads = 3;
    const BusyScope busy(*this);
    if (m_state == PopupStates::Unloaded || m_unloadRequested)
        return;
    m_heardWhileReading = {};
    m_takenByReading = {};
    std::optional<EngineReading> reading;
    bool heardDuringRead = false;
    for (int read = 0; read < reads; ++read) {
        const quint64 heardBefore = m_engineEventsHeard;
        reading = readEngineAfterDrop();
        heardDuringRead = m_engineEventsHeard != heardBefore;
        if (!reading || !heardDuringRead)
            break;
    }
    const HeardState heard = std::exchange(m_heardWhileReading, {});
    m_takenByReading = takenByReading(reading, !reading || heardDuringRead ? heard : HeardState {});
    // The rows followed below serve the engine's events: a run's start or end heard meanwhile is
    // newer than the processing read, and has shown already.
    const quint64 runActivitiesBefore = m_runActivitiesHeard;
    if (reading)
        followEngine(reading->configured, reading->running);
    if (!reading || heardDuringRead)
        followEngine(heard.configured, heard.running);
    if (reading && !heardDuringRead && reading->running && isRunningState(m_state)
        && m_runActivitiesHeard == runActivitiesBefore)
        onActivity(reading->processing ? EngineActivity::Start : EngineActivity::Complete);
}

PopupWindow::HeardState PopupWindow::takenByReading(
    const std::optional<EngineReading>& reading, const HeardState& heardAfter)
{
    HeardState taken;
    if (reading)
        taken = { reading->configured, reading->running };
    if (heardAfter.configured)
        taken.configured = heardAfter.configured;
    if (heardAfter.running)
        taken.running = heardAfter.running;
    return taken;
}

std::optional<PopupWindow::EngineReading> PopupWindow::readEngineAfterDrop()
{
    m_readingEngine = true;
    EngineReading reading;
    const bool read = m_trap.run("mobjStowlet_Readvised", [&] {
        reading.configured = m_engine.Configured();
        reading.running = m_engine.Run();
        reading.processing = reading.running && m_engine.Monitor().Processing();
    });
    m_readingEngine = false;
    return read ? std::optional(reading) : std::nullopt;
}

void PopupWindow::followEngine(std::optional<bool> configured, std::optional<bool> running)
{
    // A row that has yet to set its state would set it over these rows: followed once it is done.
    if (m_rowsBeforeTheirState > 0) {
        if (configured)
            m_heardDuringRow.configured = configured;
        if (running)
            m_heardDuringRow.running = running;
        return;
    }
    const auto configuredState = [this] {
        return m_state == PopupStates::ConfiguredVisible || m_state == PopupStates::ConfiguredHidden
            || isRunningState(m_state);
    };
    const auto unconfiguredState = [this] {
        return m_state == PopupStates::UnconfiguredVisible || m_state == PopupStates::UnconfiguredHidden;
    };
    if (running == false && isRunningState(m_state))
        Visible(PopupEvents::Stop);
    if (configured == false && configuredState() && !isRunningState(m_state))
        Visible(PopupEvents::Unconfigured);
    if (configured == true && unconfiguredState())
        Visible(PopupEvents::Configured);
    if (running == true && configuredState() && !isRunningState(m_state))
        Visible(PopupEvents::Run);
}

void PopupWindow::onNotify(SLNotifyType type, const QVariant& details, slPurgeNotifyResult& answer)
{
    const BusyScope busy(*this);
    m_backupTimer->stop();
    const bool answered = m_trap.run("mobjStowlet_Notify", [&] {
        if (type != SLNotifyType::NTPurgeWarning)
            return;
        PurgeNotifyDetails warning;
        if (!PurgeNotifyDetails::fromVariant(details, warning))
            throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
        if (!m_purgeNotice)
            m_purgeNotice = std::make_unique<PurgeNoticeForm>(m_context, this);
        m_purgeNotice->setDetails(warning);
        ModalDialog::exec(*m_purgeNotice);
        answer = slPurgeNotifyResult(m_purgeNotice->answer());
    });
    // A warning that could not be put to the user keeps its items.
    if (!answered)
        answer = slPurgeNotifyResult::PRDontContinue;
    // The timer runs in the running states only.
    if (isRunningState(m_state) && !m_unloadRequested)
        m_backupTimer->start();
}

void PopupWindow::onBackupTimer()
{
    m_backupAfterRun = false;
    if (!m_engine)
        return;
    // A tick that comes while a call of this process waits would open a window inside it: it
    // checks again once the call has returned.
    if (AutomationBus::waitingOnCall()) {
        checkBackupAfterCalls();
        return;
    }
    // Nor while the panel waits otherwise (the engine's run, a dialog of its own): that tick is
    // skipped, and the next one asks again.
    if (!PanelWait::admits(this))
        return;
    // Nor while the manager is open, however it shows: it must not open twice.
    if (const BackupManager* manager = m_context.backupManager(); manager && manager->isShown())
        return;
    m_trap.run("tmrBackupTimer_Timer", [this] {
        if (!m_engine.History().BackupDue())
            return;
        // The engine's runs are short and come every few seconds: a backup due during one is
        // taken as soon as it has ended (its Activity "Complete"), not a minute later, when the
        // next check may well fall into a run again.
        if (m_engine.Monitor().Processing()) {
            m_backupAfterRun = true;
            return;
        }
        if (BackupManager* manager = m_context.backupManager())
            manager->showModal();
        // An engine that ended while the manager showed is read no more: the page loads afresh
        // from the next one.
        if (PanelTab* backup = tab(QStringLiteral("Backup")); backup && m_engine)
            backup->load();
    });
}

void PopupWindow::checkBackupAfterCalls()
{
    if (m_backupCheckQueued)
        return;
    m_backupCheckQueued = true;
    // Only while the timer runs: not once the engine has stopped, nor under the purge notice.
    AutomationBus::instance().afterCalls(this, [this] {
        m_backupCheckQueued = false;
        if (m_backupTimer->isActive() && !m_released)
            onBackupTimer();
    });
}

// ---- State machine

void PopupWindow::Visible(PopupEvents event)
{
    // A window that has let go of its engine and configuration has no row left to run.
    if (m_released)
        return;
    const BusyScope busy(*this);
    {
        // Under way from the trace on: writing it may wait on the error log, and the engine's
        // events are served meanwhile.
        ++m_rowsUnderWay;
        const auto rowDone = qScopeGuard([this] { --m_rowsUnderWay; });
        const PopupStates state = m_state;
        stateMonitor(state, event);
        m_trap.run("Visible", [&] {
            if (popupStateName(state).isEmpty()) {
                m_trap.log("Visible", QStringLiteral("State %1 unknown").arg(int(state)));
                return;
            }
            const PopupRow* row = PopupStateTable::find(state, event);
            if (!row) {
                m_trap.log(
                    "Visible", QStringLiteral("Unexpected Event %1 in State %2").arg(int(event)).arg(int(state)));
                return;
            }
            performRow(*row);
        });
    }
    // What the engine said while the rows waited on it, where it changes the state.
    if (m_rowsUnderWay == 0 && !m_readingEngine) {
        const HeardState heard = std::exchange(m_heardDuringRow, {});
        followEngine(heard.configured, heard.running);
        showRunLookHeld();
        showRunOffer();
    }
}

void PopupWindow::performRow(const PopupRow& row)
{
    const bool setsState = std::any_of(
        row.steps.begin(), row.steps.end(), [](const PopupStep& step) { return step.action == PopupAction::SetState; });
    bool stateSet = !setsState;
    if (!stateSet)
        ++m_rowsBeforeTheirState;
    const auto stateDone = qScopeGuard([&] {
        if (!std::exchange(stateSet, true))
            --m_rowsBeforeTheirState;
    });
    for (const PopupStep& step : row.steps) {
        perform(step);
        if (step.action == PopupAction::SetState && !std::exchange(stateSet, true))
            --m_rowsBeforeTheirState;
    }
}

void PopupWindow::stateMonitor(PopupStates state, PopupEvents event) const
{
    m_trap.log("StateMonitor",
        QStringLiteral("Current State: ") + popupStateName(state) + QStringLiteral(" Event: ") + popupEventName(event));
}

void PopupWindow::perform(const PopupStep& step)
{
    switch (step.action) {
    case PopupAction::SetState:
        m_state = step.state;
        break;
    case PopupAction::TimerOff:
        m_backupTimer->stop();
        break;
    case PopupAction::TimerOn:
        // The timer runs in the running states only: a Stop heard during the row's earlier calls
        // (its Log page's load) has run its own row, which left the engine stopped.
        if (isRunningState(m_state))
            m_backupTimer->start();
        break;
    case PopupAction::OfferView:
    case PopupAction::OfferHide:
        if (m_tray)
            m_tray->offerView(step.action == PopupAction::OfferView);
        break;
    case PopupAction::HiddenTrue:
    case PopupAction::HiddenFalse:
        setHiddenSetting(step.action == PopupAction::HiddenTrue);
        break;
    case PopupAction::HideWindow:
        putAway();
        break;
    case PopupAction::ToFront:
        WindowActivation::bringToFront(this);
        tellKeptConfiguration();
        break;
    case PopupAction::Save:
        ConfigClient::requiredRoot().SaveToFile();
        break;
    case PopupAction::SetupFormContext:
        setupFormContext();
        break;
    case PopupAction::QuickSetupLoad:
        m_quickSetup->load();
        noteKeptConfiguration();
        break;
    case PopupAction::QuickSetupLayout:
        m_quickSetup->layout();
        break;
    case PopupAction::ShowQuickSetup:
        showQuickSetup();
        break;
    case PopupAction::ShowMain:
        showMain();
        break;
    case PopupAction::TabClick:
        tabClick();
        break;
    case PopupAction::FormRunTrue:
    case PopupAction::FormRunFalse:
        formRun(step.action == PopupAction::FormRunTrue);
        break;
    case PopupAction::LoadLog:
        if (PanelTab* log = tab(QStringLiteral("Log")))
            log->load();
        break;
    case PopupAction::StartByHiddenSetting:
        startByHiddenSetting();
        break;
    case PopupAction::EngineBegin:
        m_engine.Begin();
        break;
    case PopupAction::SaveAndConfigure:
        saveAndConfigure();
        break;
    case PopupAction::EngineConfigure:
        m_engine.SetConfigured(true);
        break;
    case PopupAction::AskUnconfigure:
        askUnconfigure();
        break;
    case PopupAction::EngineShutdown:
        if (m_engine)
            shutdownEngine();
        break;
    case PopupAction::UnloadWindow:
        requestUnload();
        break;
    case PopupAction::QuickSetupOKSequence:
        quickSetupOK();
        break;
    }
}

void PopupWindow::shutdownEngine()
{
    try {
        askEngineShutdown();
        // Accepted: the engine reports "Shutdown" once its run has stopped. A window that no longer
        // hears it (its events lost with its listener) unloads all the same.
        m_shutdownNotHeard.start();
    } catch (const AutomationError& failure) {
        // An engine that does not answer within the bound, or has gone, never reports its
        // shutdown: the window unloads by itself and leaves the engine to end on its own. The
        // failure goes on to the row's error trap.
        if (failure.number() < 0)
            requestUnload();
        throw;
    }
}

void PopupWindow::askEngineShutdown()
{
    const std::shared_ptr<RemoteObject> remote = m_engine.handle().remote();
    if (!remote) {
        m_engine.Shutdown();
        return;
    }
    // Awaited a few seconds at most: an Exit does not wait out an engine that does not answer.
    QVariantList args;
    try {
        AutomationBus::instance().callRemote(
            *remote, QStringLiteral("Shutdown"), InvokeKind::Method, args, shutdownAnswerWithinMs);
    } catch (const AutomationError& failure) {
        // Sent all the same: the engine shuts down once it runs again. The panel no longer waits for
        // it, at this call or later ones.
        if (failure.number() < 0)
            AutomationBus::instance().giveUpOn(remote->owner());
        throw;
    }
}

void PopupWindow::startByHiddenSetting()
{
    if (hiddenSetting()) {
        if (m_tray)
            m_tray->offerView(true);
        m_state = PopupStates::UnconfiguredHidden;
        return;
    }
    if (m_tray)
        m_tray->offerView(false);
    m_state = PopupStates::UnconfiguredVisible;
    setupFormContext();
    setHiddenSetting(false);
    ConfigClient::requiredRoot().SaveToFile();
    tellKeptConfiguration();
}

bool PopupWindow::saveAndConfigure()
{
    // An engine marked configured over a setup that was not written would run on nothing: the
    // quick setup stays, and the user is told.
    if (!m_quickSetup->saveQuickSetup()) {
        // One message for one failure: the quick setup has told of its own.
        if (m_quickSetup->toldUserOfFailure())
            return false;
        QString message = text(QStringLiteral("Strings.QuickSetup.MsgNotSaved"));
        if (const QString& failure = m_quickSetup->lastFailure(); !failure.isEmpty())
            message += QStringLiteral("\n\n") + failure;
        MessageBox::show(message);
        return false;
    }
    m_engine.SetConfigured(true);
    return true;
}

void PopupWindow::askUnconfigure()
{
    const QString warning = text(s_controlPanel + QStringLiteral("Summary.QuickSetupWarning"));
    if (MessageBox::show(warning, MessageBox::Buttons::YesNo) == MessageBox::Button::Yes)
        m_engine.SetConfigured(false);
}

void PopupWindow::quickSetupOK()
{
    if (!saveAndConfigure())
        return;
    PredictiveStartForm predictiveStart(m_context, this);
    ModalDialog::exec(predictiveStart);
    if (!predictiveStart.later()) {
        Visible(PopupEvents::Hide);
        // Told before the engine starts: its first run may raise purge notices at once, which
        // would otherwise come up over this message.
        showMessage(QStringLiteral("Strings.QuickSetup.MsgNowRunning"));
        m_engine.SetRun(true);
    } else {
        showMessage(QStringLiteral("Strings.QuickSetup.MsgWaitingToStart"));
    }
}

bool PopupWindow::hiddenSetting() const
{
    return m_skeleton.section().read(s_hidden);
}

void PopupWindow::setHiddenSetting(bool hidden) const
{
    m_skeleton.section().write(s_hidden, hidden);
}

void PopupWindow::setupFormContext()
{
    // Summary becomes the selected tab; its page loads only when the tabs are the face in front,
    // not behind the quick setup.
    const int summary = int(tabKeys.indexOf(QStringLiteral("Summary")));
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(summary);
    }
    if (!m_strip->isHidden())
        tabClick();
    show();
}

void PopupWindow::formRun(bool running)
{
    runDisable(running);
    showStopStartCaption(running);
    if (m_pendingRun.isPending())
        offerRunChange(m_pendingRun.pendingValue().toBool());
    // cmdSuSetupWiz on the Summary page, then the import tab's run controls (the agents tab has
    // had its call in runDisable).
    for (const char* key : { "Summary", "Import" }) {
        if (PanelTab* page = tab(QString::fromLatin1(key)))
            page->runningChanged(running);
    }
}

void PopupWindow::runDisable(bool running)
{
    for (const char* key : { "Periods", "Agents", "Backup" }) {
        if (PanelTab* page = tab(QString::fromLatin1(key)))
            page->runningChanged(running);
    }
    if (m_tray) {
        m_tray->offerStart(!running);
        m_tray->setState(running ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    }
}

void PopupWindow::tabClick()
{
    m_trap.run("tabControlOptions_Click", [this] {
        const QString key = m_tabBar->tabData(m_tabBar->currentIndex()).toString();
        PanelTab* selected = tabKeys.contains(key) ? tab(key) : nullptr;
        if (!selected)
            return;
        // The six pages, then the attention panel: only the selected page shows.
        std::vector<QWidget*> all = pages(true);
        if (PanelTab* attention = tab(attentionKey))
            all.push_back(attention->page());
        for (QWidget* page : all)
            page->setVisible(page == selected->page());
        selected->page()->raise();
        // Stored before the load, which already sees its tab as the current one.
        m_context.setCurrentTab(key);
        selected->load();
    });
}

bool PopupWindow::tabBeforeClick()
{
    return m_trap.value("tabControlOptions_BeforeClick", true, [this] {
        // The tab being left is the one Click showed last, not the strip's selection.
        const QString leaving = m_context.currentTab();
        static const QStringList checked { QStringLiteral("Summary"), QStringLiteral("Periods"), QStringLiteral("Backup") };
        if (!checked.contains(leaving))
            return true;
        PanelTab* page = tab(leaving);
        return !page || page->leave();
    });
}

void PopupWindow::selectTab(int index)
{
    if (index < 0 || index >= m_tabBar->count())
        return;
    // The strip takes the focus first, so that the box being edited has written or refused its
    // value (its focus-loss handler) before the leave check runs.
    const bool sameTab
        = index == m_tabBar->currentIndex() && m_context.currentTab() == m_tabBar->tabData(index).toString();
    m_context.setLeavingTab(!sameTab);
    m_tabBar->setFocus(Qt::MouseFocusReason);
    m_context.setLeavingTab(false);
    if (sameTab)
        return;
    if (!tabBeforeClick())
        return;
    {
        const QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(index);
    }
    tabClick();
}

bool PopupWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tabBar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::LeftButton)
            selectTab(m_tabBar->tabAt(press->position().toPoint()));
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int current = m_tabBar->currentIndex();
        if (key == Qt::Key_Left || key == Qt::Key_Up)
            selectTab(current - 1);
        else if (key == Qt::Key_Right || key == Qt::Key_Down)
            selectTab(current + 1);
        else if (key == Qt::Key_Home)
            selectTab(0);
        else if (key == Qt::Key_End)
            selectTab(m_tabBar->count() - 1);
        else
            return false;
        return true;
    }
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// ---- Buttons

void PopupWindow::cmdExitClick()
{
    const QString confirm = text(s_controlPanel + QStringLiteral("ConfirmClose"));
    if (MessageBox::show(confirm, MessageBox::Buttons::OkCancel) == MessageBox::Button::Ok)
        Visible(PopupEvents::Exit);
}

void PopupWindow::cmdHideClick()
{
    Visible(PopupEvents::Hide);
}

void PopupWindow::cmdSuSetupWizClick()
{
    Visible(PopupEvents::QuickSetup);
}

void PopupWindow::mPopExitClick()
{
    // Exit always works: while nothing waits, as the state machine's Exit; inside a wait (on the
    // engine, on its run, or in a dialog of the panel's), the panel ends without waiting for it.
    if (PanelWait::admits(this)) {
        Visible(PopupEvents::Exit);
        return;
    }
    leaveWithoutWaiting();
}

void PopupWindow::leaveWithoutWaiting()
{
    if (m_released || m_unloadRequested)
        return;
    const bool onEngine = PanelWait::instance().isLooping()
        || (!m_engineProcess.isEmpty() && AutomationBus::instance().isWaitingOn(m_engineProcess));
    m_trap.log("mPopExit_Click",
        onEngine ? QStringLiteral("Exit was chosen while the panel waited for the engine: the panel ends without waiting for it")
                 : QStringLiteral("Exit was chosen while a window of the panel was open: the panel ends"));
    requestUnload();
    // The engine is asked to shut down as the Exit asks, without waiting for its answer; the calls
    // and the panel's own waits on it end at once.
    m_trap.run("mPopExit_Click", [this] {
        if (m_engine)
            m_engine.handle().post(QStringLiteral("Shutdown"));
    });
    if (!m_engineProcess.isEmpty())
        AutomationBus::instance().giveUpOn(m_engineProcess);
    PanelWait::instance().endLoops();
}

void PopupWindow::mPopAboutClick()
{
    m_trap.run("mPopAbout_Click", [this] {
        // Without an owner, as a window of its own.
        AboutForm about({ productName(), componant(), version() });
        ModalDialog::exec(about);
    });
}

void PopupWindow::cmdStopStartClick()
{
    // What the person asks is what the window offers: Stop while it shows the engine running, or
    // while a Start the engine did not answer yet is pending. No read of the engine comes first, so
    // that an engine that does not answer loses no Stop.
    askRun(!(m_pendingRun.isPending() ? m_pendingRun.pendingValue().toBool() : isRunningState(m_state)));
}

void PopupWindow::showRunOffer()
{
    // A row's FormRun offers the change its state calls for; a Start or Stop pending, or an engine
    // that answered again meanwhile, may have changed what is to be offered before the row was done.
    // The caption is read from the configuration: a failure is logged, as FormRun's is.
    if (m_released)
        return;
    m_trap.run("FormRun", [this] {
        if (m_state == PopupStates::ConfiguredVisible || m_state == PopupStates::ConfiguredHidden
            || isRunningState(m_state))
            offerRunChange(m_pendingRun.isPending() ? m_pendingRun.pendingValue().toBool() : isRunningState(m_state));
    });
}

void PopupWindow::offerRunChange(bool running)
{
    if (showStopStartCaption(running) && m_tray)
        m_tray->offerStart(!running);
}

bool PopupWindow::showStopStartCaption(bool running)
{
    // The caption is read from the configuration, and the engine's events are served while that
    // call waits: an offer they made meanwhile is the newer one, and this one is dropped.
    const quint64 shownBefore = m_stopStartCaptionsShown;
    const QString caption = stopStartCaption(running);
    if (m_stopStartCaptionsShown != shownBefore)
        return false;
    ++m_stopStartCaptionsShown;
    m_stopStartButton->setText(caption);
    return true;
}

QString PopupWindow::stopStartCaption(bool running) const
{
    return text(s_controlPanel + (running ? QStringLiteral("cmdStopStart.Stop") : QStringLiteral("cmdStopStart.Start")));
}

void PopupWindow::askRun(bool run)
{
    const auto noticed = qScopeGuard([this] { showEngineWait(); });
    m_trap.run("cmdStopStart_Click", [&] {
        if (!m_engine)
            return;
        try {
            m_pendingRun.let(m_engine, QStringLiteral("Run"), run);
        } catch (const AutomationError&) {
            // The window offers the change back, so that the person can take it back.
            if (m_pendingRun.isPending())
                offerRunChange(run);
            throw;
        }
        // On its way to an engine that does not answer: its Run event tells the window.
        if (m_pendingRun.isPending()) {
            offerRunChange(run);
            return;
        }
        // An engine that was already as asked raises no Run: the window follows what it has, and
        // offers what its state offers.
        followEngine(std::nullopt, m_engine.Run());
        if (m_state == PopupStates::ConfiguredVisible || m_state == PopupStates::ConfiguredHidden
            || isRunningState(m_state))
            offerRunChange(isRunningState(m_state));
    });
}

void PopupWindow::showEngineWait()
{
    if (!m_tray)
        return;
    const AutomationBus& bus = AutomationBus::instance();
    QString notice;
    if (m_pendingRun.isPending())
        notice = m_pendingRun.pendingValue().toBool() ? startWaitsNotice : stopWaitsNotice;
    else if (!m_engineProcess.isEmpty()
        && (bus.isSilent(m_engineProcess) || bus.isWaitingOn(m_engineProcess) || PanelWait::instance().isLooping()))
        notice = engineWaitNotice;
    m_tray->setNotice(notice);
}

// ---- Faces

QString PopupWindow::text(const QString& key) const
{
    return ConfigClient::requiredRoot().GetContent(s_section + key).toString();
}

int PopupWindow::configuredSize(const QString& key) const
{
    const QVariant content = ConfigClient::requiredRoot().GetContent(s_section + key);
    if (!content.isValid() || content.isNull() || content.toString().isEmpty())
        return 0;
    bool number = false;
    const double twips = content.toDouble(&number);
    if (!number)
        throw AutomationError(AutomationError::TypeMismatch, QStringLiteral("Type mismatch"));
    return qRound(twips);
}

int PopupWindow::tabsHeight() const
{
    if (!m_formLayout)
        throw AutomationError(AutomationError::ObjectNotSet, QStringLiteral("Object variable not set"));
    const QVariant content = m_formLayout.GetContent(QStringLiteral("TabsHeight"));
    return content.isValid() && !content.toString().isEmpty() ? qRound(content.toDouble()) : 0;
}

void PopupWindow::showMessage(const QString& key) const
{
    MessageBox::show(text(key));
}

void PopupWindow::fillForm()
{
    m_trap.run("FillForm", [this] {
        const FormLayoutMetrics& m = m_context.metrics();
        const WindowFrame frame { 2 * m.formBLRBorder, m.formBLRBorder + m.formTopBorder };
        const TwipsLayout twips(this, frame);
        const auto strip = [&] { return twips.placeOf(m_strip); };

        m_quickSetup->hide();
        for (QWidget* control : std::initializer_list<QWidget*> { m_stopStartButton, m_hideButton, m_exitButton, m_strip })
            control->show();
        for (int i = 0; i < m_tabBar->count(); ++i)
            m_tabBar->setTabText(i, text(s_controlPanel + tabKeys.at(i) + QStringLiteral(".Tab")));
        for (int i = 0; i < m_tabBar->count(); ++i)
            m_tabBar->setTabToolTip(i, text(s_controlPanel + tabKeys.at(i) + QStringLiteral(".ToolTip")));

        const int picWidth = configuredSize(s_controlPanel + QStringLiteral("PicWidth"));
        twips.place(m_strip, strip().left(), strip().top(), picWidth + 2 * m.border, strip().height());
        const int picHeight = configuredSize(s_controlPanel + QStringLiteral("PicHeight"));
        twips.place(m_strip, strip().left(), strip().top(), strip().width(), picHeight + tabsHeight() + m.border);
        m_tabBar->setGeometry(0, 0, m_strip->width(), twips.toPixelsY(tabsHeight()));

        m_hideButton->setText(text(s_controlPanel + QStringLiteral("cmdHide")));
        m_exitButton->setText(text(s_controlPanel + QStringLiteral("cmdExit")));
        m_hideButton->setToolTip(text(s_controlPanel + QStringLiteral("cmdHide-Tip")));
        m_exitButton->setToolTip(text(s_controlPanel + QStringLiteral("cmdExit-Tip")));
        setWindowTitle(text(QStringLiteral("Strings.PopupFormTitle")));

        twips.resizeOuter(this, strip().width() + 2 * m.border + 2 * m.formBLRBorder, twips.outerHeight());
        twips.resizeOuter(this, twips.outerWidth(),
            strip().height() + 4 * m.border + m.formBLRBorder + m.rowHeight + windowHeightAllowance);

        QWidget* summary = tab(QStringLiteral("Summary"))->page();
        twips.place(summary, strip().left() + m.border,
            strip().top() + tabsHeight(), configuredSize(s_controlPanel + QStringLiteral("PicWidth")),
            configuredSize(s_controlPanel + QStringLiteral("PicHeight")));
        summary->raise();
        for (const QString& key : { QStringLiteral("Periods"), QStringLiteral("Agents"), QStringLiteral("Import"),
                 QStringLiteral("Backup"), QStringLiteral("Log"), attentionKey }) {
            const QRect place = twips.placeOf(summary);
            QWidget* page = tab(key)->page();
            twips.place(page, place.left(), place.top(), place.width(), place.height());
            page->raise();
        }

        twips.place(m_quickSetup, 0, 0, twips.outerWidth() - 2 * m.formBLRBorder,
            twips.outerHeight() - m.formBLRBorder - m.formTopBorder);
        const QRect face = twips.placeOf(m_quickSetup);
        twips.place(m_splash, face.left(), face.top(), face.width(), face.height());
        m_quickSetup->raise();
        m_splash->raise();
        showSplash();

        for (const QString& key : { QStringLiteral("Summary"), QStringLiteral("Periods"), QStringLiteral("Agents"),
                 QStringLiteral("Import"), QStringLiteral("Backup"), QStringLiteral("Log"), attentionKey })
            tab(key)->layout();
        m_quickSetup->layout();

        // The button row, right-aligned with the strip, one border below it and one apart.
        const auto sizeButton = [&](QPushButton* button, bool withTip) {
            QRect place = twips.placeOf(button);
            twips.place(button, place.left(), place.top(), m.buttonWidth, place.height());
            if (withTip)
                button->setToolTip(text(s_controlPanel + button->objectName() + QStringLiteral("-Tip")));
            place = twips.placeOf(button);
            twips.place(button, place.left(), place.top(), place.width(), m.rowHeight);
        };
        const auto moveButton = [&](QPushButton* button, int left, int top) {
            const QRect place = twips.placeOf(button);
            twips.place(button, left, top, place.width(), place.height());
        };
        sizeButton(m_exitButton, false);
        moveButton(m_exitButton, strip().left() + strip().width() - twips.placeOf(m_exitButton).width(),
            strip().top() + strip().height() + m.border);
        sizeButton(m_stopStartButton, true);
        moveButton(m_stopStartButton,
            twips.placeOf(m_exitButton).left() - m.border - twips.placeOf(m_stopStartButton).width(),
            twips.placeOf(m_exitButton).top());
        sizeButton(m_hideButton, false);
        moveButton(m_hideButton,
            twips.placeOf(m_stopStartButton).left() - m.border - twips.placeOf(m_hideButton).width(),
            twips.placeOf(m_exitButton).top());
    });
}

void PopupWindow::showSplash()
{
    showFace(Face::Splash);
}

void PopupWindow::showQuickSetup()
{
    showFace(Face::QuickSetup);
}

void PopupWindow::noteKeptConfiguration()
{
    // The key stays in the tree until the notice has been seen, also when the panel ends before
    // the person has opened its window.
    m_trap.run("ShowQuickSetup",
        [this] { m_keptConfiguration = m_context.config().GetContent(ConfigClient::keptFileKey).toString(); });
}

void PopupWindow::tellKeptConfiguration()
{
    // Told where the person sees it: over the quick setup, whose Recover button it names.
    if (m_keptConfiguration.isEmpty() || !isVisible() || isMinimized() || m_quickSetup->isHidden())
        return;
    const QString kept = std::exchange(m_keptConfiguration, QString());
    MessageBox::show(keptConfigurationText.arg(kept), MessageBox::Buttons::Ok, {}, MessageBox::Icon::Exclamation, {}, this);
    // Seen: said once, the key goes.
    m_trap.run("ShowQuickSetup", [this] {
        const qsizetype dot = ConfigClient::keptFileKey.lastIndexOf(QLatin1Char('.'));
        if (const ConfigEntryRef global = m_context.config().Entry(ConfigClient::keptFileKey.left(dot)))
            global.Remove(ConfigClient::keptFileKey.mid(dot + 1));
    });
}

void PopupWindow::showMain()
{
    showFace(Face::Main);
}

void PopupWindow::showFace(Face face)
{
    const bool main = face == Face::Main;
    const char* routine = main ? "ShowMain" : face == Face::Splash ? "ShowSplash" : "ShowQuickSetup";
    m_trap.run(routine, [&] {
        // The Log page and the attention panel keep their own visibility.
        for (QWidget* page : pages(false))
            page->setVisible(main);
        m_strip->setVisible(main);
        for (QWidget* button : buttons())
            button->setVisible(main);
        // The face going out first, then the one coming in.
        QWidget* splash = m_splash;
        QWidget* quickSetup = m_quickSetup;
        (face == Face::Splash ? quickSetup : splash)->hide();
        if (main)
            quickSetup->hide();
        else
            (face == Face::Splash ? splash : quickSetup)->show();
        setWindowTitle(text(face == Face::QuickSetup ? QStringLiteral("Strings.QuickSetup.FormCaption")
                                                     : QStringLiteral("Strings.PopupFormTitle")));
        if (main)
            formRun(m_engine.Run());
    });
}

} // namespace qv
