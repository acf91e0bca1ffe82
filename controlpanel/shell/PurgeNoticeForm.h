#pragma once

#include "interfaces/EngineTypes.h"

#include <QDialog>

namespace qv {

class PanelContext;

// The purge notice (frmPurgeNotice): the panel's side of the engine's purge warning. The main
// window keeps one for every warning: it sets the warning's details, shows it through ModalDialog
// and answers the engine's Notify with answer() once it has closed.
class PurgeNoticeForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmPurgeNotice");

    explicit PurgeNoticeForm(PanelContext& context, QWidget* parent = nullptr);

    // Details: the warning to show; the dialog loads its texts and fills itself from them.
    void setDetails(const PurgeNotifyDetails& details);
    // Result: the answer to the engine, 0 or 1 as the chosen option gives; 1 when the dialog was
    // closed without OK.
    qint16 answer() const { return m_answer; }

private:
    PanelContext& m_context;
    PurgeNotifyDetails m_details;
    qint16 m_answer = 1;
};

} // namespace qv
