#pragma once

#include "controlpanel/shell/PanelTab.h"
#include "interfaces/ErrorTrap.h"

#include <QObject>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace qv {

class FocusLossHook;
class HistoryRef;
class PanelContext;

// The Periods page (picPe): the period length (count and unit) and the reference date, shown
// only and never editable, and the folder-name template of the period stores, which is applied as
// soon as its box loses the focus. A template is checked before the engine is asked to take it,
// so a text that makes no folder name is refused also when there are no periods to refuse it.
class PeriodsTab : public QObject, public PanelTab
{
    Q_OBJECT
public:
    static inline const QString sectionName = QStringLiteral("ControlPanel.Periods");
    // The agents tab's unit list's design width, which this layout takes since it runs first.
    static constexpr int agentUnitsDesignWidth = 1095;

    PeriodsTab(PanelContext& context, QWidget* window);

    QString key() const override { return QStringLiteral("Periods"); }
    QWidget* page() const override { return m_page; }
    void layout() override { LayoutPeriods(); }
    void load() override { LoadPeriods(); }
    bool leave() override { return LeavePeriods(); }
    // Only the template box follows the engine's run lock; the shown values stay read-only. Greyed
    // when the engine runs, the box shows the template in force.
    void runningChanged(bool running) override;

    void LayoutPeriods();
    void LoadPeriods();
    bool LeavePeriods();
    void txtPeFormat_LostFocus();

private:
    // What came of applying a typed template: taken, refused (by the check or by a period), or not
    // done now because another program holds a store file (told to the person, naming it).
    enum class Applied { Taken, Refused, Busy };
    Applied apply(const HistoryRef& archive, const QString& typed);
    static void showFormatIncorrect();
    void dropRefusedTemplate();

    PanelContext& m_context;
    ErrorTrap m_trap;
    QPointer<QWidget> m_page;
    QPointer<QLabel> m_newPeriodLabel;
    QPointer<QLineEdit> m_countBox;
    QPointer<QComboBox> m_unitsList;
    QPointer<QLabel> m_referenceLabel;
    QPointer<QDateEdit> m_referencePicker;
    QPointer<QLabel> m_formatLabel;
    QPointer<QLineEdit> m_formatBox;
    // A child of the box.
    FocusLossHook* m_formatFocus = nullptr;
};

} // namespace qv
