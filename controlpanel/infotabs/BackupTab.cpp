/*
 * Builds the backup settings page, fills it from the engine's history and writes edits back as the
 * controls lose the focus. Layout puts configured texts into the value boxes too, so a load has to
 * follow it before they show what the engine holds. A focus-loss handler reads its control, checks
 * the value and writes it through a history reference fetched afresh; a folder, count or unit that
 * is not taken gives way to the engine's own. Layout, load, leave and the handlers do their work
 * inside m_trap under a routine name, so the helpers they call may simply throw.
 */
#include "controlpanel/infotabs/BackupTab.h"

#include "controlpanel/shell/BackupManager.h"
#include "controlpanel/infotabs/EngineHistory.h"
#include "controlpanel/infotabs/LabelRows.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/FolderChoice.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/FileDialogs.h"
#include "platform/desktop/FocusLossHook.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/desktop/UpDownTextBox.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"
#include "platform/runtime/VariantConversion.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {

// Compared exactly, letter case included, both when the list is filled and when a choice is
// written: "days" does not pass for "Days".
const QStringList BackupTab::engineUnits { QStringLiteral("Weeks"), QStringLiteral("Days"), QStringLiteral("Hours"),
    QStringLiteral("Minutes") };

namespace {

    // Both bounds are inclusive and serve twice: as the range of the box's arrows and as the
    // limits a typed count is moved to on focus loss.
    constexpr int lowestCount = 1;
    constexpr int highestCount = 365;
    // Ends with a dot, so a key is appended as it is; a key may itself hold a dot, as
    // "Backup.MsgCountInvalid" does, and then reaches one level deeper.
    const QString s_controlPanel = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.");

    // Looks the text up on each call and has no trap of its own; its callers run inside m_trap.
    QString controlPanelText(const QString& key)
    {
        return ConfigClient::requiredRoot().GetContent(s_controlPanel + key).toString();
    }

} // namespace

// The controls are children of m_page and the page is a child of the window, so Qt deletes them
// and the QPointers turn null by themselves. Members are initialised in the order the class
// declares them, so m_page has to stay declared ahead of the controls that take it as their
// parent.
BackupTab::BackupTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_trap(PopupWindow::component, PopupWindow::module)
    , m_page(new QWidget(window))
    , m_folderLabel(new QLabel(QStringLiteral("History Disk Folder"), m_page))
    , m_folderBox(new QLineEdit(m_page))
    , m_browseFolderButton(new QPushButton(QStringLiteral("Browse"), m_page))
    , m_backupFolderLabel(new QLabel(QStringLiteral("History Disk Backup Folder"), m_page))
    , m_backupFolderBox(new QLineEdit(m_page))
    , m_browseBackupButton(new QPushButton(QStringLiteral("Browse"), m_page))
    , m_everyLabel(new QLabel(QStringLiteral("Backup Every"), m_page))
    , m_everyCountBox(new UpDownTextBox(m_page))
    , m_everyUnitsList(new QComboBox(m_page))
    , m_nextBackupLabel(new QLabel(m_page))
    , m_nextBackupPicker(new QDateTimeEdit(m_page))
    , m_backupNowButton(new QPushButton(QStringLiteral("Backup Now"), m_page))
{
    m_page->setObjectName(QStringLiteral("picBa"));
    m_page->hide();
    m_folderLabel->setObjectName(QStringLiteral("lblBaFolder"));
    m_folderBox->setObjectName(QStringLiteral("txtBaFolder"));
    m_browseFolderButton->setObjectName(QStringLiteral("cmdBaBrowseFolder"));
    m_backupFolderLabel->setObjectName(QStringLiteral("lblBaBackupFolder"));
    m_backupFolderBox->setObjectName(QStringLiteral("txtBaBackupFolder"));
    m_browseBackupButton->setObjectName(QStringLiteral("cmdBaBrowseBackup"));
    m_everyLabel->setObjectName(QStringLiteral("lblBaEvery"));
    m_everyCountBox->setObjectName(QStringLiteral("txtBaEveryCount"));
    m_everyCountBox->setRange(lowestCount, highestCount);
    m_everyUnitsList->setObjectName(QStringLiteral("cboBaEveryUnits"));
    m_nextBackupLabel->setObjectName(QStringLiteral("lblBaNextBackup"));
    m_nextBackupPicker->setObjectName(QStringLiteral("dtpBaNextBackup"));
    m_nextBackupPicker->setDisplayFormat(QStringLiteral("ddd MMM dd   yyyy   HH:mm"));
    m_nextBackupPicker->setToolTip(QStringLiteral("Force the time of the next backup"));
    m_backupNowButton->setObjectName(QStringLiteral("cmdBaBackupNow"));

    // The tab is the receiver of the connection, so Qt drops it when the tab is destroyed and no
    // handler is called on a tab that is gone.
    const auto onFocusLoss = [this](QWidget* field, void (BackupTab::*handler)()) {
        connect(new FocusLossHook(field), &FocusLossHook::focusLost, this, handler);
    };
    onFocusLoss(m_folderBox, &BackupTab::txtBaFolder_LostFocus);
    onFocusLoss(m_backupFolderBox, &BackupTab::txtBaBackupFolder_LostFocus);
    onFocusLoss(m_everyCountBox, &BackupTab::txtBaEveryCount_LostFocus);
    onFocusLoss(m_everyUnitsList, &BackupTab::cboBaEveryUnits_LostFocus);
    onFocusLoss(m_nextBackupPicker, &BackupTab::dtpBaNextBackup_LostFocus);
    connect(m_browseFolderButton, &QPushButton::clicked, this, &BackupTab::cmdBaBrowseFolder_Click);
    connect(m_browseBackupButton, &QPushButton::clicked, this, &BackupTab::cmdBaBrowseBackup_Click);
    connect(m_backupNowButton, &QPushButton::clicked, this, &BackupTab::cmdBaBackupNow_Click);
}

void BackupTab::runningChanged(bool running)
{
    // The next backup time and Backup Now stay available while the engine runs.
    for (QWidget* control : std::initializer_list<QWidget*> { m_folderBox, m_backupFolderBox, m_browseFolderButton,
             m_browseBackupButton, m_everyCountBox, m_everyUnitsList })
        control->setEnabled(!running);
}

// ---- Layout and filling

void BackupTab::LayoutBackup()
{
    m_trap.run("LayoutBackup", [this] {
        const DialogSection section(sectionName);
        const FormLayoutMetrics& m = m_context.metrics();
        const TwipsLayout twips(m_page);
        // The right-hand buttons, the box widths and the place of Backup Now are derived from
        // these two sizes, so the page must have its size before it is laid out.
        const int pageWidth = twips.toTwipsX(m_page->width());
        const int pageHeight = twips.toTwipsY(m_page->height());
        const LabelRows rows(twips, m);
        const auto folderRow = [&](QLabel* label, const QString& labelKey, bool labelTip, QPushButton* button,
                                   const QString& buttonKey, QLineEdit* box, const QString& boxKey, LayoutMetric top) {
            label->setText(section.text(labelKey));
            // The first row passes false and so never looks up a tip for its label.
            if (labelTip)
                label->setToolTip(section.text(labelKey + QStringLiteral("-Tip")));
            rows.placeLabel(label, top);
            button->setText(section.text(buttonKey));
            button->setToolTip(section.text(buttonKey + QStringLiteral("-Tip")));
            twips.place(button, pageWidth - m.buttonWidth, top, m.buttonWidth, m.rowHeight);
            box->setText(section.text(boxKey));
            box->setToolTip(section.text(boxKey + QStringLiteral("-Tip")));
            // The label and the button are placed before the box because the box fills what they
            // leave, less a border on each side. With a page of 9000, a border of 100, a label
            // 2000 wide and a button 1000 wide, the box starts at 2200 and is 9000 - (100 + 2000 +
            // 200 + 1000) = 5700 wide. It ends at 7900, one border short of the button at 8000.
            const QRect labelPlace = twips.placeOf(label);
            twips.place(box, rows.fieldLeft(label), top,
                pageWidth - (labelPlace.left() + labelPlace.width() + 2 * m.border + twips.placeOf(button).width()),
                m.rowHeight);
        };

        LayoutMetric top = m.border;
        folderRow(m_folderLabel, QStringLiteral("lblBaFolder"), false, m_browseFolderButton,
            QStringLiteral("cmdBaBrowseFolder"), m_folderBox, QStringLiteral("txtBaFolder"), top);
        top = rows.nextRow(top);
        folderRow(m_backupFolderLabel, QStringLiteral("lblBaBackupFolder"), true, m_browseBackupButton,
            QStringLiteral("cmdBaBrowseBackup"), m_backupFolderBox, QStringLiteral("txtBaBackupFolder"), top);

        top = rows.nextRow(top);
        m_everyLabel->setText(section.text(QStringLiteral("lblBaEvery")));
        m_everyLabel->setToolTip(section.text(QStringLiteral("lblBaEvery-Tip")));
        rows.placeLabel(m_everyLabel, top);
        m_everyCountBox->setText(section.text(QStringLiteral("txtBaEveryCount")));
        m_everyCountBox->setToolTip(section.text(QStringLiteral("txtBaEveryCount-Tip")));
        // The box carries its own up-down arrows: its width is the text's and the arrows' together.
        twips.place(m_everyCountBox, rows.fieldLeft(m_everyLabel), top, 4 * m.charWidth + 2 * m.charWidth, m.rowHeight);
        // Measured once the box is placed: the units list starts one border right of this
        // rectangle, and the next backup picker shares its left edge.
        const QRect count = twips.placeOf(m_everyCountBox);
        // The units are the child entries of this one. When it is missing the throw ends the
        // layout here, and the controls below keep the texts and places they had.
        const ConfigEntryRef units = ConfigClient::requiredRoot().Entry(
            DialogSection::prefix + sectionName + QStringLiteral(".cboBaEveryUnits"));
        if (!units)
            throw AutomationError::objectNotSet();
        // Only the units the engine understands can be picked.
        for (const ConfigEntryRef& unit : units.ConfigEntries()) {
            const QString word = unit.GetContent().toString();
            if (engineUnits.contains(word))
                m_everyUnitsList->addItem(word);
        }
        // Comes after the list is filled, because showUnits looks the word up among the items; in
        // an empty list it would find none and show the word as a placeholder.
        showUnits(section.text(QStringLiteral("cboBaEveryUnits.2")));
        m_everyUnitsList->setToolTip(section.text(QStringLiteral("cboBaEveryUnits-Tip")));
        // An invalid variant means that no width has been published so far; the list's present
        // width is then the starting point.
        const QVariant agentUnitsWidth = m_context.published(PanelContext::agentUnitsWidth);
        // As wide as the agents tab's unit list, or wider where its own longest unit needs it.
        const int unitsWidth
            = agentUnitsWidth.isValid() ? agentUnitsWidth.toInt() : twips.placeOf(m_everyUnitsList).width();
        twips.place(m_everyUnitsList, count.left() + count.width() + m.border, top,
            twips.widthToShow(m_everyUnitsList, unitsWidth), twips.ownHeight(m_everyUnitsList));

        top = rows.nextRow(top);
        const ConfigEntryRef tabSection = ConfigClient::requiredRoot().Entry(DialogSection::prefix + sectionName);
        // Hands a fallback text and its type name along with the key, where section.text is given
        // a key alone.
        const auto withDefault = [&](const char* key, const char* fallback) {
            return tabSection
                .Entry(QString::fromLatin1(key), true, QStringLiteral("String"), QString::fromLatin1(fallback))
                .GetContent()
                .toString();
        };
        m_nextBackupLabel->setText(withDefault("lblBaNextBackup", "Next Backup"));
        m_nextBackupLabel->setToolTip(withDefault("lblBaNextBackup-Tip", "Time of next backup"));
        rows.placeLabel(m_nextBackupLabel, top);
        // The key of this tip is the control's bare name, without the "-Tip" ending the page's
        // other tips have.
        m_nextBackupPicker->setToolTip(withDefault("dtpBaNextBackup", "Time of next backup"));
        twips.place(m_nextBackupPicker, count.left(), top, 2 * m.labelColumnWidth, m.rowHeight);

        m_backupNowButton->setText(section.text(QStringLiteral("cmdBaBackupNow")));
        m_backupNowButton->setToolTip(section.text(QStringLiteral("cmdBaBackupNow-Tip")));
        const LayoutMetric nowWidth = 2 * m.buttonWidth;
        // Tied to the page's bottom right corner and not to the rows. On a page of 9000 by 6000,
        // with a button width of 1000 and a row height of 300, it is 2000 wide and starts at 7000,
        // 5700.
        twips.place(m_backupNowButton, pageWidth - nowWidth, pageHeight - m.rowHeight, nowWidth, m.rowHeight);
    });
}

void BackupTab::showUnits(const QString& units)
{
    // findText gives -1 for a word that is not listed, and setting that index clears the choice.
    // With "Days" listed and "days" passed, "days" shows as the placeholder while currentText is
    // empty, which is how cboBaEveryUnits_LostFocus knows that there is nothing to write.
    const int listed = m_everyUnitsList->findText(units, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_everyUnitsList->setCurrentIndex(listed);
    // A word the list does not hold shows as it is, with no entry picked (and none written back).
    m_everyUnitsList->setPlaceholderText(listed < 0 ? units : QString());
}

void BackupTab::LoadBackup()
{
    m_trap.run("LoadBackup", [this] {
        // Each control is set as soon as its value is read, so a read that throws leaves those
        // before it filled and those after it as they were. Filling writes nothing back, since the
        // handlers hang on focus loss and not on changes of text.
        const HistoryRef archive = EngineHistory::of(m_context);
        m_folderBox->setText(archive.StorePath());
        m_backupFolderBox->setText(archive.BackupPath());
        m_everyCountBox->setText(QString::number(archive.BackupEveryCount()));
        showUnits(archive.BackupEveryUnits());
        m_nextBackupPicker->setDateTime(AutomationDateTime::toDateTime(archive.NextBackup()));
    });
}

void BackupTab::writeNextBackup() const
{
    // The time is converted before the engine is reached, and one that cannot be converted is
    // thrown, so the engine keeps the time it has. Both callers, LeaveBackup and the picker's
    // focus-loss handler, supply the trap.
    const auto when = AutomationDateTime::fromDateTime(m_nextBackupPicker->dateTime());
    if (!when)
        throw AutomationError::invalidCall();
    EngineHistory::of(m_context).SetNextBackup(*when);
}

bool BackupTab::LeaveBackup()
{
    // Writes the picker's time whether or not it has lost the focus. True is returned only after
    // the write went through; false is the value given to the trap for a failure.
    return m_trap.value("LeaveBackup", false, [this] {
        writeNextBackup();
        return true;
    });
}

// ---- Focus-loss handlers

bool BackupTab::askYes(const QString& key)
{
    // Only Yes agrees; whatever else the box returns counts as a no.
    return MessageBox::show(
               controlPanelText(key), MessageBox::Buttons::YesNo, {}, MessageBox::Icon::None, MessageBox::Button::Yes)
        == MessageBox::Button::Yes;
}

void BackupTab::txtBaFolder_LostFocus()
{
    m_trap.run("txtBaFolder_LostFocus", [this] {
        // The checks are joined with &&, so a refusal or a declined question stops before the
        // write. The backup folder is passed as the other folder and the store path as the one in
        // effect; the backup handler passes the same two the other way round.
        const QString typed = m_folderBox->text();
        const HistoryRef archive = EngineHistory::of(m_context);
        // A folder that cannot be used (the backup folder among them) is told before anything is
        // asked or made; a missing one is made whole, and asked about only when it could not be
        // made. Whatever is not taken, the folder in effect shows again.
        const bool accepted = !FolderChoice::refused(FolderRefusal::Folder::Store, typed, archive.BackupPath(),
                                  archive.StorePath(), m_page->window())
            && m_context.missingFolderQuestion().madeOrAgreed(FolderRefusal::Folder::Store, typed, m_page->window())
            && FolderChoice::set(archive, FolderRefusal::Folder::Store, typed, m_page->window());
        if (!accepted)
            m_folderBox->setText(archive.StorePath());
    });
}

void BackupTab::txtBaBackupFolder_LostFocus()
{
    m_trap.run("txtBaBackupFolder_LostFocus", [this] {
        const QString typed = m_backupFolderBox->text();
        // The parentheses around the choice below carry weight: without them the final && would
        // belong to the second branch alone, and an empty folder the person agreed to would count
        // as accepted without being written.
        const HistoryRef archive = EngineHistory::of(m_context);
        // No folder means no backups, which the person agrees to; a folder typed is judged as the
        // store box judges its own.
        const bool accepted = (typed.isEmpty()
                                  ? askYes(QStringLiteral("MsgNoBackupPath"))
                                  : !FolderChoice::refused(FolderRefusal::Folder::Backup, typed, archive.StorePath(),
                                        archive.BackupPath(), m_page->window())
                                      && m_context.missingFolderQuestion().madeOrAgreed(
                                          FolderRefusal::Folder::Backup, typed, m_page->window()))
            && FolderChoice::set(archive, FolderRefusal::Folder::Backup, typed, m_page->window());
        if (!accepted)
            m_backupFolderBox->setText(archive.BackupPath());
    });
}

void BackupTab::txtBaEveryCount_LostFocus()
{
    m_trap.run("txtBaEveryCount_LostFocus", [this] {
        // A thousands separator is refused, so that "1,000" is not bounded as 1 and stored as 1000.
        const bool grouped = m_everyCountBox->text().contains(RegionalSettings::groupSeparator());
        if (!grouped) {
            // Bounded by the number the write reads: the whole text, regionally. A text that is no
            // number is bounded by the number it starts with, and refused below unless the bound
            // replaced it.
            const Converted<double> whole = VariantConversion::toDouble(m_everyCountBox->text());
            // Tested as a double, so 3000000000 is brought down to 365 before the conversion to a
            // 32-bit count. "400 days" is no number as a whole but starts with 400, so it becomes
            // 365 and is stored; "12 days" starts within the bounds, stays as typed and is refused
            // below.
            const double value = whole ? whole.value : VariantConversion::leadingNumber(m_everyCountBox->text());
            if (value > highestCount)
                m_everyCountBox->setText(QString::number(highestCount));
            else if (value < lowestCount)
                m_everyCountBox->setText(QString::number(lowestCount));
        }
        // Read from the box again, because the bounding may have replaced its text.
        const Converted<qint32> count = VariantConversion::toLong(m_everyCountBox->text());
        if (grouped || !count) {
            // A count with letters after it would store nothing: the stored count comes back.
            m_everyCountBox->setText(QString::number(EngineHistory::of(m_context).BackupEveryCount()));
            // Shown after the box has been put right, so the stored count is already there behind
            // the message.
            MessageBox::show(controlPanelText(QStringLiteral("Backup.MsgCountInvalid")));
            return;
        }
        EngineHistory::of(m_context).SetBackupEveryCount(count.value);
    });
}

void BackupTab::cboBaEveryUnits_LostFocus()
{
    m_trap.run("cboBaEveryUnits_LostFocus", [this] {
        const QString units = m_everyUnitsList->currentText();
        // No message is needed here: the list cannot be typed into and holds only engine units, so
        // the one text that fails is the empty one of no pick.
        if (!engineUnits.contains(units)) {
            showUnits(EngineHistory::of(m_context).BackupEveryUnits());
            return;
        }
        EngineHistory::of(m_context).SetBackupEveryUnits(units);
    });
}

void BackupTab::dtpBaNextBackup_LostFocus()
{
    // The time is not compared with the engine's: passing through the picker writes it again,
    // changed or not.
    m_trap.run("dtpBaNextBackup_LostFocus", [this] { writeNextBackup(); });
}

void BackupTab::browseInto(QLineEdit* box, const char* routine)
{
    // The trap gets the calling button's routine name, so a failure here is recorded as that
    // handler's.
    m_trap.run(routine, [&] {
        const QString picked
            = FileDialogs::browseFolder(controlPanelText(QStringLiteral("CaptionFindFolder")), {}, m_page->window());
        // An empty path means nothing was picked and leaves the box alone. On Windows
        // "C:/Data/Store" goes into the box as "C:\Data\Store".
        if (!picked.isEmpty())
            box->setText(QDir::toNativeSeparators(picked));
    });
}

// A cancelled picker too checks and writes the box's text once more.
void BackupTab::cmdBaBrowseFolder_Click()
{
    browseInto(m_folderBox, "cmdBaBrowseFolder_Click");
    // Called directly because setting the box's text moves no focus, so the hook would not fire
    // for a picked folder.
    txtBaFolder_LostFocus();
}

void BackupTab::cmdBaBrowseBackup_Click()
{
    browseInto(m_backupFolderBox, "cmdBaBrowseBackup_Click");
    txtBaBackupFolder_LostFocus();
}

// ---- Backup Now

void BackupTab::cmdBaBackupNow_Click()
{
    m_trap.run("cmdBaBackupNow_Click", [this] {
        BackupManager* manager = m_context.backupManager();
        if (!manager)
            throw AutomationError::objectNotSet();
        // The handler waits here until the manager closes, while other events still run; that is
        // why the engine is asked for after this call and not before it.
        manager->showModal();
        // Not from an engine that ended meanwhile: the page loads afresh from the next one.
        if (!m_context.engine().isNull())
            LoadBackup();
    });
}

} // namespace qv
