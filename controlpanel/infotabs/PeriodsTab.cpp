#include "controlpanel/infotabs/PeriodsTab.h"

#include "controlpanel/infotabs/EngineHistory.h"
#include "controlpanel/infotabs/LabelRows.h"
#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PanelUtils.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/FocusLossHook.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/RegionalSettings.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace qv {

PeriodsTab::PeriodsTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_trap(PopupWindow::component, PopupWindow::module)
    , m_page(new QWidget(window))
    , m_newPeriodLabel(new QLabel(QStringLiteral("Units"), m_page))
    , m_countBox(new QLineEdit(m_page))
    , m_unitsList(new QComboBox(m_page))
    , m_referenceLabel(new QLabel(QStringLiteral("Reference Date"), m_page))
    , m_referencePicker(new QDateEdit(m_page))
    , m_formatLabel(new QLabel(QStringLiteral("Folder Format"), m_page))
    , m_formatBox(new QLineEdit(m_page))
{
    m_page->setObjectName(QStringLiteral("picPe"));
    m_page->hide();
    m_newPeriodLabel->setObjectName(QStringLiteral("lblPeNewPeriod"));
    m_countBox->setObjectName(QStringLiteral("txtPeNewCount"));
    m_unitsList->setObjectName(QStringLiteral("cboPeNewUnits"));
    m_referenceLabel->setObjectName(QStringLiteral("lblPeReference"));
    m_referencePicker->setObjectName(QStringLiteral("dtpPeReference"));
    m_formatLabel->setObjectName(QStringLiteral("lblPeFormat"));
    m_formatBox->setObjectName(QStringLiteral("txtPeFormat"));
    // Nothing typed or picked in the three shown values would be stored: they never take input.
    m_countBox->setReadOnly(true);
    m_countBox->setEnabled(false);
    m_unitsList->setEnabled(false);
    m_referencePicker->setReadOnly(true);
    m_referencePicker->setEnabled(false);
    // The picker shows the user's regional short date.
    m_referencePicker->setDisplayFormat(RegionalSettings::shortDateFormat());
    m_formatFocus = new FocusLossHook(m_formatBox);
    connect(m_formatFocus, &FocusLossHook::focusLost, this, &PeriodsTab::txtPeFormat_LostFocus);
}

void PeriodsTab::runningChanged(bool running)
{
    if (running)
        dropRefusedTemplate();
    m_formatBox->setEnabled(!running);
}

void PeriodsTab::dropRefusedTemplate()
{
    // A template the leave check refused stays in the box to be corrected; greyed while the
    // engine runs, it could be neither corrected nor left, and every tab click would refuse it
    // again: the box shows the template in force. A text still being typed is left to the focus
    // loss that greying the box brings.
    m_trap.run("RunDisable", [this] {
        if (!m_formatBox->isModified() || m_formatFocus->holdsFocus())
            return;
        const QString inForce = EngineHistory::of(m_context).PeriodFormat();
        if (m_formatBox->text() != inForce)
            m_formatBox->setText(inForce);
    });
}

void PeriodsTab::LayoutPeriods()
{
    m_trap.run("LayoutPeriods", [this] {
        const DialogSection section(sectionName);
        const FormLayoutMetrics& m = m_context.metrics();
        const TwipsLayout twips(m_page);
        const int pageWidth = twips.toTwipsX(m_page->width());
        const LabelRows rows(twips, m);

        LayoutMetric top = m.border;
        m_newPeriodLabel->setText(section.text(QStringLiteral("lblPeNewPeriod")));
        rows.placeLabel(m_newPeriodLabel, top);
        m_countBox->setText(section.text(QStringLiteral("txtPeNewCount")));
        m_countBox->setToolTip(section.text(QStringLiteral("txtPeNewCount-Tip")));
        twips.place(m_countBox, rows.fieldLeft(m_newPeriodLabel), top, 4 * m.charWidth, m.rowHeight);
        const QRect count = twips.placeOf(m_countBox);
        const ConfigEntryRef units = ConfigClient::requiredRoot().Entry(
            DialogSection::prefix + sectionName + QStringLiteral(".cboPeNewUnits"));
        if (!units)
            throw AutomationError::objectNotSet();
        for (const ConfigEntryRef& unit : units.ConfigEntries())
            m_unitsList->addItem(unit.GetContent().toString());
        m_unitsList->setCurrentText(section.text(QStringLiteral("cboPeNewUnits.1")));
        m_unitsList->setToolTip(section.text(QStringLiteral("cboPeNewUnits-Tip")));
        twips.place(m_unitsList, count.left() + count.width() + m.border, top,
            twips.widthToShow(m_unitsList, agentUnitsDesignWidth), twips.ownHeight(m_unitsList));

        top = rows.nextRow(top);
        m_referenceLabel->setText(section.text(QStringLiteral("lblPeReference")));
        rows.placeLabel(m_referenceLabel, top);
        m_referencePicker->setToolTip(section.text(QStringLiteral("dtpPeReference")));
        twips.place(m_referencePicker, rows.fieldLeft(m_referenceLabel), top, 20 * m.charWidth, m.rowHeight);

        top = rows.nextRow(top);
        m_formatLabel->setText(section.text(QStringLiteral("lblPeFormat")));
        rows.placeLabel(m_formatLabel, top);
        m_formatBox->setText(section.text(QStringLiteral("txtPeFormat")));
        m_formatBox->setToolTip(section.text(QStringLiteral("txtPeFormat-Tip")));
        twips.place(m_formatBox, rows.fieldLeft(m_formatLabel), top, pageWidth - (count.left() + m.border), m.rowHeight);
    });
}

void PeriodsTab::LoadPeriods()
{
    m_trap.run("LoadPeriods", [this] {
        const HistoryRef archive = EngineHistory::of(m_context);
        m_countBox->setText(QString::number(archive.PeriodCount()));
        const QString units = archive.PeriodUnits();
        if (m_unitsList->findText(units, Qt::MatchExactly) < 0)
            m_unitsList->addItem(units);
        m_unitsList->setCurrentIndex(m_unitsList->findText(units, Qt::MatchExactly));
        m_referencePicker->setDate(AutomationDateTime::toDate(archive.PeriodReferenceDate()));
        m_formatBox->setText(archive.PeriodFormat());
        m_countBox->setEnabled(false);
        m_unitsList->setEnabled(false);
        m_referencePicker->setEnabled(false);
    });
}

void PeriodsTab::showFormatIncorrect()
{
    MessageBox::show(ConfigClient::requiredRoot()
                         .GetContent(DialogSection::prefix + sectionName + QStringLiteral(".MsgFormatIncorrect"))
                         .toString());
}

PeriodsTab::Applied PeriodsTab::apply(const HistoryRef& archive, const QString& typed)
{
    if (!PanelUtils::ValidateFolderFormat(typed))
        return Applied::Refused;
    try {
        return archive.SetPeriodFormat(typed) ? Applied::Taken : Applied::Refused;
    } catch (const std::exception& failure) {
        // Every period keeps its template and folder: the template is good, the file is not free.
        if (!BusyAnswer::is(failure))
            throw;
        BusyTold::tell(BusyAnswer::actionText(QStringLiteral("Changing the Folder Format"), failure, archive),
            m_page ? m_page->window() : nullptr);
        return Applied::Busy;
    }
}

void PeriodsTab::txtPeFormat_LostFocus()
{
    m_trap.run("txtPeFormat_LostFocus", [this] {
        // The focus goes to the tab strip to leave the tab: the leave check applies the template, and
        // keeps the tab and the typed text when it is refused.
        if (m_context.leavingTab())
            return;
        const HistoryRef archive = EngineHistory::of(m_context);
        const QString typed = m_formatBox->text();
        if (typed == archive.PeriodFormat())
            return;
        const Applied applied = apply(archive, typed);
        if (applied == Applied::Taken)
            return;
        // Refused or not done now: the template in force goes back into the box.
        m_formatBox->setText(archive.PeriodFormat());
        if (applied == Applied::Refused)
            showFormatIncorrect();
    });
}

bool PeriodsTab::LeavePeriods()
{
    return m_trap.value("LeavePeriods", false, [this] {
        const HistoryRef archive = EngineHistory::of(m_context);
        const QString typed = m_formatBox->text();
        if (typed == archive.PeriodFormat())
            return true;
        switch (apply(archive, typed)) {
        case Applied::Taken:
            return true;
        case Applied::Busy:
            // Nothing to correct: the template in force goes back and the tab is left.
            m_formatBox->setText(archive.PeriodFormat());
            return true;
        case Applied::Refused:
            break;
        }
        // Refused by the check or by a period: the tab stays with the typed text, to be corrected.
        showFormatIncorrect();
        return false;
    });
}

} // namespace qv
