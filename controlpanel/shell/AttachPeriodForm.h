#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;

namespace qv {

class PanelContext;

// The attach period dialog (frmAttachPeriod): lists the period store files of the archive's store
// folder that no period holds (last dot-part "PST" in any case), and attaches the chosen one as a
// new period (History.AttachPeriod). It is modeless: the caller keeps one instance and calls
// showForm(), which loads it afresh unless it is already showing. Its texts are the entries
// "Caption", "Width", "cmdOK", "cmdCancel" and "MsgFail" of
// "Componants.StowletControl.Strings.frmAttachPeriod", read without creating.
class AttachPeriodForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmAttachPeriod");

    explicit AttachPeriodForm(PanelContext& context, QWidget* parent = nullptr);

    // Shows the dialog without making it modal; Form_Load runs when it is not loaded yet.
    void showForm();
    bool isLoaded() const { return m_loaded; }

    // Unload: OK, Cancel and the close box.
    void done(int result) override;

private:
    void buildDesign();
    void formLoad();
    bool layoutForm();
    bool loadForm();
    void onOk();

    PanelContext& m_context;
    FormLayoutMetrics m_metrics;
    bool m_loaded = false;

    QPointer<QListWidget> m_periods;
    QPointer<QPushButton> m_ok;
    QPointer<QPushButton> m_cancel;
};

} // namespace qv
