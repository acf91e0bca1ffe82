/*
 * Builds a small dialog in stages, so that a failure still leaves something to show: a fixed
 * design first, then the measured layout with the configured texts, then the message with the item
 * count and the estimated minutes. The constructor runs them in this order, and the order matters,
 * because loadForm() takes as its template the text that layoutForm() put in the message label.
 * The two buttons record their choice in m_later and accept the dialog.
 */
#include "controlpanel/shell/PredictiveStartForm.h"

#include "controlpanel/shell/BusyAnswer.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/DialogSection.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/TwipsLayout.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <optional>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, PredictiveStartForm::module);

    // The design: what shows when the load fails before the layout.
    constexpr int s_designWidth = 4680;
    constexpr int s_designHeight = 1905;

} // namespace

PredictiveStartForm::PredictiveStartForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    buildDesign();
    // Form_Load: metrics, layout, then the count. A metric that cannot be read leaves the design.
    const bool metricsRead = s_trap.run("Form_Load", [this] {
        m_metrics = DialogSection::readMetrics(s_trap);
    });
    if (!metricsRead)
        return;
    // The result is not looked at: after a failed layout the count still runs, and a label that
    // still holds the design text has no placeholder to fill.
    layoutForm();
    loadForm();
}

void PredictiveStartForm::buildDesign()
{
    setWindowTitle(QStringLiteral("Form1"));
    m_message = new QLabel(QStringLiteral("Stowlet is now configured"), this);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_runNow = new QPushButton(QStringLiteral("Run Now"), this);
    m_runNow->setObjectName(QStringLiteral("cmdRunNow"));
    m_runLater = new QPushButton(QStringLiteral("Run Later"), this);
    m_runLater->setObjectName(QStringLiteral("cmdRunLater"));
    // Enter gives the same answer as the initial m_later: start later.
    m_runLater->setDefault(true);
    connect(m_runNow, &QPushButton::clicked, this, [this] {
        s_trap.run("cmdRunNow_Click", [this] {
            m_later = false;
            accept();
        });
    });
    connect(m_runLater, &QPushButton::clicked, this, [this] {
        s_trap.run("cmdRunLater_Click", [this] {
            m_later = true;
            accept();
        });
    });

    const TwipsLayout layout(this);
    layout.resizeClient(this, s_designWidth, s_designHeight);
    layout.place(m_message, 120, 120, 4440, 1035);
    layout.place(m_runNow, 1920, 1320, 1215, 375);
    layout.place(m_runLater, 3345, 1320, 1215, 375);
}

bool PredictiveStartForm::layoutForm()
{
    return s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        const DialogSection section(module);
        const int windowWidth = section.applyCaptionAndWidth(this, layout);

        m_message->setText(section.text(QStringLiteral("BlankMessage")));
        // With a window 4800 wide, a border of 120 and a formBLRBorder of 60 the message is 4800 -
        // 360 = 4440 wide.
        const int messageWidth = windowWidth - (2 * m.border + 2 * m.formBLRBorder);
        layout.place(m_message, m.border, m.border, messageWidth, 3 * m.rowHeight);

        const int top = 2 * m.border + 3 * m.rowHeight;
        m_runLater->setText(section.text(QStringLiteral("cmdRunLater")));
        // Run Later ends where the message ends, and Run Now stands one border to its left: with
        // the numbers above and buttons 1215 wide, 120 + 4440 - 1215 = 3345 and 3345 - 120 - 1215
        // = 2010.
        const int laterLeft = m.border + messageWidth - m.buttonWidth;
        layout.place(m_runLater, laterLeft, top, m.buttonWidth, m.rowHeight);
        m_runNow->setText(section.text(QStringLiteral("cmdRunNow")));
        layout.place(m_runNow, laterLeft - m.border - m.buttonWidth, top, m.buttonWidth, m.rowHeight);

        layout.resizeOuter(this, windowWidth, top + m.rowHeight + m.border + m.formTopBorder + m.formBLRBorder);
    });
}

bool PredictiveStartForm::loadForm()
{
    return s_trap.run("LoadForm", [this] {
        const DialogSection section(module);
        // A count the engine cannot have now for a held file: the message says what is busy instead,
        // rather than showing with its count left unfilled.
        std::optional<qint32> count;
        const QString busy = BusyAnswer::textOr([&] {
            count = m_context.engine().CountActiveManagedItems();
            return QString();
        });
        // Reached after a busy answer too, so the release does not depend on having a count.
        m_context.engine().ReleaseOutlook();
        const double rate = section.toDouble(QStringLiteral("ProcessingRatePerMin"));
        m_message->setText(count ? filledMessage(m_message->text(), *count, rate) : busy);
    });
}

QString PredictiveStartForm::filledMessage(const QString& blankMessage, qint32 count, double ratePerMinute)
{
    // Dividing doubles by 0 would give infinity or NaN and not fail, so the failure is thrown by
    // hand; in loadForm() that comes before setText, and the label keeps its template.
    if (ratePerMinute == 0)
        throw AutomationError(11, QStringLiteral("Division by zero"));
    // 250 items at 60 a minute give 4.17 and show 4; 30 items give 0.5, whose whole part 0 is
    // shown as 1.
    const double minutes = std::floor(count / ratePerMinute);
    const QString minutesText = minutes == 0 ? QStringLiteral("1") : QString::number(minutes, 'f', 0);
    QString message = blankMessage;
    message.replace(QStringLiteral("XXX"), QString::number(count), Qt::CaseInsensitive);
    message.replace(QStringLiteral("YYY"), minutesText, Qt::CaseInsensitive);
    return message;
}

} // namespace qv
