#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace qv {

class PanelContext;

// The predictive start dialog (frmPredictiveStart): after the quick setup it tells how many items
// the first run will file and about how long it takes, and asks whether the engine starts now or
// later. It loads, lays out and counts when constructed; the caller shows it through ModalDialog
// and reads later() once it has closed.
//
// Its texts and the processing rate are the entries of "Componants.StowletControl.Strings.
// frmPredictiveStart", read without creating: "Caption", "Width", "BlankMessage", "cmdRunNow",
// "cmdRunLater", "ProcessingRatePerMin".
class PredictiveStartForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmPredictiveStart");

    explicit PredictiveStartForm(PanelContext& context, QWidget* parent = nullptr);

    // Later: true unless the user chose to run now; also when the close box closed the dialog.
    bool later() const { return m_later; }
    void setLater(bool later) { m_later = later; }

    // The message template with every "XXX" replaced by the item count and every "YYY" by the
    // estimated minutes (the whole part of count / rate, never below 1), letter case ignored. A
    // rate of 0 fails (AutomationError 11), the template untouched.
    static QString filledMessage(const QString& blankMessage, qint32 count, double ratePerMinute);

private:
    void buildDesign();
    bool layoutForm();
    bool loadForm();

    PanelContext& m_context;
    // True before anything can fail, so that the close box answers "later" whatever happened.
    bool m_later = true;
    FormLayoutMetrics m_metrics;

    QPointer<QLabel> m_message;
    QPointer<QPushButton> m_runNow;
    QPointer<QPushButton> m_runLater;
};

} // namespace qv
