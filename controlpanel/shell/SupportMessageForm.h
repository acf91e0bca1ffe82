#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {

class PanelContext;

// The support message dialog (frmSupportMessage): the user describes a problem, and Send Now
// mails the description to the product's support mailbox through the mail client's object model
// in this process, with the configuration file, the error log and the process log attached.
// "Process Log.txt" is written into the system's data folder from the log tab's text. A failed
// send keeps the dialog open with its text. Its texts are the entries "Caption",
// "lblInstructions", "cmdSendNow" and "cmdCancel" of
// "Componants.StowletControl.Strings.frmSupportMessage", read without creating. It loads when
// constructed; the caller shows it through ModalDialog.
class SupportMessageForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmSupportMessage");
    static inline const QString subject = QStringLiteral("Orvane Stowlet Support Request");
    // The support mailbox, the same for every installation.
    static inline const QString supportAddress = QStringLiteral("stowlet-support@orvane.example");
    static inline const QString processLogName = QStringLiteral("Process Log.txt");

    explicit SupportMessageForm(PanelContext& context, QWidget* parent = nullptr);

    // Where Send Now writes the process log: the data folder beside the error log's "Log.txt".
    static QString processLogPath();

private:
    void buildDesign();
    bool layoutForm();
    void onSendNow();
    void writeProcessLog() const;

    PanelContext& m_context;
    FormLayoutMetrics m_metrics;

    QPointer<QPlainTextEdit> m_message;
    QPointer<QLabel> m_instructions;
    QPointer<QPushButton> m_sendNow;
    QPointer<QPushButton> m_cancel;
};

} // namespace qv
