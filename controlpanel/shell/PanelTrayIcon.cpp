/*
 * Shows the panel's state as a tray icon and turns choices in its menu into signals. A state set
 * from outside picks a still image or starts the timer, whose ticks ask for further frames; both
 * ways end in one display routine that sets tip and image together. Menu choices other than Exit
 * pass through PanelWait before their signal goes out. Which items are enabled is worked out
 * afresh from the stored offers and PanelWait's refusal whenever either changes.
 */
#include "controlpanel/shell/PanelTrayIcon.h"

#include "controlpanel/shell/PanelWait.h"

#include <QAction>
#include <QDir>

namespace qv {

// The first two entries are picked by position (0 stopped, 1 running), the animation frames by a
// name put together in displayFrame(), so the order of the first two and the A/B spelling of the
// rest must both hold.
const QStringList PanelTrayIcon::imageFiles { QStringLiteral("Stopped.ico"), QStringLiteral("Running.ico"),
    QStringLiteral("ProcessingA.ico"), QStringLiteral("ProcessingB.ico"), QStringLiteral("BackingupA.ico"),
    QStringLiteral("BackingupB.ico") };

namespace {

    const QString s_windowImage = QStringLiteral("Window");

} // namespace

PanelTrayIcon::PanelTrayIcon(
    const QString& iconFolder, const QIcon& fallback, std::function<QString()> tipText, QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_tipText(std::move(tipText))
    , m_state(QStringLiteral("Stopped"))
{
    m_menu->setObjectName(QStringLiteral("mPopupSys"));
    QAction* notice = m_menu->addAction(QString());
    notice->setObjectName(QStringLiteral("mPopNotice"));
    notice->setEnabled(false);
    notice->setVisible(false);
    addItem("mPopAbout", QStringLiteral("&About"), &PanelTrayIcon::aboutChosen);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuFileBar1"));
    addItem("mPopStart", QStringLiteral("&Start"), &PanelTrayIcon::startStopChosen);
    addItem("mPopStop", QStringLiteral("&Stop"), &PanelTrayIcon::startStopChosen);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuFileBar2"));
    addItem("mPopView", QStringLiteral("&View"), &PanelTrayIcon::viewChosen);
    addItem("mPopHide", QStringLiteral("&Hide"), &PanelTrayIcon::hideChosen);
    m_menu->addSeparator()->setObjectName(QStringLiteral("mnuFileBar3"));
    addItem("mPopExit", QStringLiteral("&Exit"), &PanelTrayIcon::exitChosen);

    // The signal's bool is dropped: applyOffers() asks PanelWait itself, which stores the new
    // value before it emits. The call after this needs every named item to be in the menu already,
    // since it uses what action() finds without a null check.
    connect(&PanelWait::instance(), &PanelWait::refusingChanged, this, &PanelTrayIcon::applyOffers);
    applyOffers();
    loadImages(iconFolder, fallback);
    m_timer.setInterval(frameInterval);
    connect(&m_timer, &QTimer::timeout, this, &PanelTrayIcon::onTick);
    m_icon.setMenu(m_menu.get());
    connect(&m_icon, &TrayIcon::activated, this, [this](TrayIcon::Activation how) {
        if (how != TrayIcon::Activation::Click && how != TrayIcon::Activation::DoubleClick)
            return;
        // Refused while the panel refuses its menu; held over a call's short wait.
        if (!PanelWait::instance().isRefusing())
            PanelWait::whenAdmitted(this, [this] { Q_EMIT viewChosen(); });
    });
    // Added with the stopped image and the tip.
    display("Class_Initialize", imageFiles.at(0));
    m_icon.show();
}

PanelTrayIcon::~PanelTrayIcon()
{
    m_timer.stop();
    m_icon.hide();
}

void PanelTrayIcon::loadImages(const QString& iconFolder, const QIcon& fallback)
{
    const QDir folder(iconFolder);
    QList<QIcon> loaded;
    for (const QString& file : imageFiles) {
        const QIcon image(folder.filePath(file));
        // An image counts as read only if it has at least one size; otherwise a null icon takes
        // its place, which the test below looks for.
        loaded.append(image.availableSizes().isEmpty() ? QIcon() : image);
    }
    m_allImages = std::none_of(loaded.cbegin(), loaded.cend(), [](const QIcon& image) { return image.isNull(); });
    // The fallback is registered under the same six file names, so display() can ask for a file
    // name in either case.
    for (qsizetype i = 0; i < imageFiles.size(); ++i)
        m_icon.setStateImage(imageFiles.at(i), m_allImages ? loaded.at(i) : fallback);
}

QAction* PanelTrayIcon::addItem(const char* name, const QString& caption, void (PanelTrayIcon::*chosen)())
{
    QAction* item = m_menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    if (chosen == &PanelTrayIcon::exitChosen) {
        // Whatever the panel waits for: the panel ends without waiting for it.
        connect(item, &QAction::triggered, this, [this] { Q_EMIT exitChosen(); });
        return item;
    }
    // The item is looked at again when the action runs: if Start is chosen during a wait and
    // offerStart(false) comes before the wait ends, nothing is emitted. The menu owns the item and
    // lives as long as this object, so the bare pointer holds.
    connect(item, &QAction::triggered, this, [this, item, chosen] {
        PanelWait::whenAdmitted(this, [this, item, chosen] {
            if (item->isEnabled())
                Q_EMIT (this->*chosen)();
        });
    });
    return item;
}

QAction* PanelTrayIcon::action(const QString& name) const
{
    // Null when no action has that name; the named separators are found as well.
    return m_menu->findChild<QAction*>(name);
}

void PanelTrayIcon::setState(const QString& state)
{
    m_trap.run("State", [&] {
        // Stored before any display, because events served while the tip is read may ask for the
        // state or set another.
        m_state = state;
        if (state == QLatin1String("Stopped")) {
            displayStill("DisplayStoppedIcon", imageFiles.at(0));
        } else if (state == QLatin1String("Running")) {
            displayStill("DisplayRunningIcon", imageFiles.at(1));
        } else if (state == QLatin1String("Processing")) {
            // Starting a running timer begins its interval anew, so setting the same state again
            // shows the next frame at once and then waits the full 500 ms.
            m_timer.start();
            displayFrame("DisplayProcessingIcon", QStringLiteral("Processing"));
        } else if (state == QLatin1String("Backingup")) {
            m_timer.start();
            displayFrame("DisplayBackingupIcon", QStringLiteral("Backingup"));
        }
    });
}

void PanelTrayIcon::displayStill(const char* routine, const QString& file)
{
    m_timer.stop();
    display(routine, file);
}

void PanelTrayIcon::displayFrame(const char* routine, const QString& base)
{
    const QString frame = base + (m_frameToggle ? QStringLiteral("B.ico") : QStringLiteral("A.ico"));
    // Flipped before the display, so a tick served while the tip is read takes the other frame. A
    // look that is dropped still uses up its frame. If Processing last showed A, Backingup begins
    // with BackingupB.ico.
    m_frameToggle = !m_frameToggle;
    display(routine, frame);
}

void PanelTrayIcon::display(const char* routine, const QString& file)
{
    // The number is taken before the tip is read. If this look is 7 and an event during the read
    // asks for 8, the comparison below finds 8 and leaves the icon alone.
    const quint64 look = ++m_looksAsked;
    m_trap.run(routine, [&] {
        // The tip is built first: when it cannot be, the icon keeps its image and tip.
        const QString tip = m_tipText ? m_tipText().left(tipLength) : QString();
        // Reading the tip may call a server, and the panel serves the engine's events meanwhile: a
        // look asked for by one of them is the newer and has been shown; this one is dropped.
        if (look != m_looksAsked)
            return;
        m_icon.setToolTip(tip);
        m_icon.showState(file);
        m_shownImage = m_allImages ? file : s_windowImage;
    });
}

void PanelTrayIcon::onTick()
{
    // The state is compared at each tick, so a tick under any other text changes neither image nor
    // toggle.
    if (m_state == QLatin1String("Processing"))
        displayFrame("mtmrIconTimer_Timer", QStringLiteral("Processing"));
    else if (m_state == QLatin1String("Backingup"))
        displayFrame("mtmrIconTimer_Timer", QStringLiteral("Backingup"));
}

void PanelTrayIcon::offerView(bool view)
{
    m_viewOffered = view;
    applyOffers();
}

void PanelTrayIcon::offerStart(bool start)
{
    m_startOffered = start;
    applyOffers();
}

void PanelTrayIcon::applyOffers()
{
    const bool open = !PanelWait::instance().isRefusing();
    const auto offer = [&](const char* name, bool offered) {
        action(QString::fromLatin1(name))->setEnabled(open && offered);
    };
    offer("mPopAbout", true);
    offer("mPopStart", m_startOffered.value_or(true));
    // With nothing said yet, Start and Stop are both offered; after offerStart(true) only Start
    // is, after offerStart(false) only Stop. View and Hide follow the same pattern.
    offer("mPopStop", !m_startOffered.value_or(false));
    offer("mPopView", m_viewOffered.value_or(true));
    offer("mPopHide", !m_viewOffered.value_or(false));
    action(QStringLiteral("mPopExit"))->setEnabled(true);
}

void PanelTrayIcon::setNotice(const QString& text)
{
    QAction* notice = action(QStringLiteral("mPopNotice"));
    // Shown as it reads: no access key.
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (notice->text() != shown)
        notice->setText(shown);
    // Emptiness is kept as visibility, which notice() reads back; applyOffers() does not touch
    // this item, so it stays greyed.
    notice->setVisible(!text.isEmpty());
}

QString PanelTrayIcon::notice() const
{
    const QAction* notice = action(QStringLiteral("mPopNotice"));
    // Undoes the doubling of setNotice(): "A & B" is held as "A && B" and comes back as given.
    // Visible here is the action's own setting, not whether the menu is open.
    return notice->isVisible() ? notice->text().replace(QStringLiteral("&&"), QStringLiteral("&")) : QString();
}

} // namespace qv
