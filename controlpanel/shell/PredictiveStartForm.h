#pragma once

#include <QDialog>

namespace qv {

class PanelContext;

// The predictive start dialog (frmPredictiveStart): after the quick setup it tells how many items
// the first run will file and about how long it takes, and asks whether the engine starts now or
// later. It loads, lays out and counts when constructed; the caller shows it through ModalDialog
// and reads later() once it has closed.
class PredictiveStartForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmPredictiveStart");

    explicit PredictiveStartForm(PanelContext& context, QWidget* parent = nullptr);

    // Later: true unless the user chose to run now.
    bool later() const { return m_later; }

private:
    PanelContext& m_context;
    bool m_later = true;
};

} // namespace qv
