#pragma once

#include "interfaces/EngineTypes.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace qv {

class PanelContext;

// The purge notice (frmPurgeNotice): the panel's side of the engine's purge warning. The main
// window keeps one for every warning: it sets the warning's details, shows it through ModalDialog
// and answers the engine's Notify with answer() once it has closed.
//
// setDetails() loads the dialog afresh (design texts, then the texts of
// "Componants.StowletControl.Strings", created with the design texts when missing, the timeout,
// "Do not Purge these Items" preselected, the placeholders replaced); the countdown starts when
// the dialog shows. OK, or the countdown running out, writes the chosen PurgeNotify to the agent
// the warning came from and releases the engine's Outlook objects, while the engine waits in its
// Notify; the close box writes nothing and answers 1.
class PurgeNoticeForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmPurgeNotice");
    static inline const QString textsSection = QStringLiteral("Componants.StowletControl.Strings");

    explicit PurgeNoticeForm(PanelContext& context, QWidget* parent = nullptr);
    ~PurgeNoticeForm() override;

    // Details: the warning to show; the dialog loads its texts and fills itself from them.
    void setDetails(const PurgeNotifyDetails& details);
    const PurgeNotifyDetails& details() const { return m_details; }
    // Result: the answer to the engine, 0 or 1 as the chosen option gives; 1 when the dialog was
    // closed without OK.
    qint16 answer() const { return m_answer; }
    // The countdown in milliseconds, as last read.
    qint16 timeout() const { return m_timeout; }

    // Form_Unload, however the dialog closes.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildDesign();
    void restoreDesign();
    bool loadConfig();
    bool populateForm();
    void onOk();
    void setPurgeNotify();
    // The option first selected in table order: its index 0 to 3, or -1 when none is.
    int selectedOption() const;

    PanelContext& m_context;
    PurgeNotifyDetails m_details;
    qint16 m_answer = 1;
    bool m_unanswered = true;
    qint16 m_timeout = 0;
    bool m_countdownArmed = false;

    QPointer<QWidget> m_banner;
    QPointer<QLabel> m_descriptiveTitle;
    QPointer<QLabel> m_image;
    QPointer<QLabel> m_itemCount;
    QPointer<QLabel> m_folder;
    QPointer<QLabel> m_message;
    QPointer<QLabel> m_question;
    QList<QPointer<QRadioButton>> m_options;
    QPointer<QButtonGroup> m_optionGroup;
    QPointer<QPushButton> m_ok;
    QPointer<QTimer> m_countdown;
};

} // namespace qv
