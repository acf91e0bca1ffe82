/*
 * Shows a dialog in which the user describes a problem, then sends the text through Outlook with
 * diagnostic files attached. The constructor first builds the controls at fixed design positions,
 * then reads the layout metrics and, if that succeeds, places and captions them again. Sending
 * writes the progress log to disk before the mail is made, because the mail attaches it by path.
 * The dialog is accepted only after the send has returned, so a failure before that leaves it open
 * with the typed text.
 */
#include "controlpanel/shell/SupportMessageForm.h"

#include "controlpanel/shell/BusyTold.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/ProgressLogText.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConnectorRef.h"
#include "interfaces/ErrorLogClient.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/outlook/Application.h"
#include "platform/outlook/Attachments.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/MailItem.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Recipients.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStringEncoder>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, SupportMessageForm::module);

    // The design's client area, which the dialog keeps.
    constexpr int s_designWidth = 7785;
    constexpr int s_designHeight = 4890;

    // A step between the body and the send that may fail without a trace: the mail goes with
    // what could be added.
    template <typename F> void passOver(F&& step)
    {
        // Only exceptions derived from std::exception are swallowed; anything else leaves the step
        // and stops the send.
        try {
            step();
        } catch (const std::exception&) {
        }
    }

} // namespace

SupportMessageForm::SupportMessageForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    // Must come before the layout, which uses the control pointers without checking them.
    buildDesign();
    // Form_Load: the metrics, then the layout; LoadForm has nothing to do here.
    if (s_trap.run("Form_Load", [this] { m_metrics = DialogSection::readMetrics(s_trap); }))
        layoutForm();
}

// The texts and positions set here stay in force when the metrics cannot be read; otherwise
// layoutForm() replaces them.
void SupportMessageForm::buildDesign()
{
    setWindowTitle(QStringLiteral("Problem Description"));
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("txtMessage"));
    // Tab leaves the box instead of typing a tab character, so the tab order set below also works
    // from here.
    m_message->setTabChangesFocus(true);
    m_instructions = new QLabel(
        QStringLiteral("When you press send now you will be prompted by outlook to confirm if you are happy for an "
                       "email to be sent.  The file attachments contain debugging information and personal "
                       "information will be transfered."),
        this);
    m_instructions->setObjectName(QStringLiteral("lblInstructions"));
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_sendNow = new QPushButton(QStringLiteral("Send Now"), this);
    m_sendNow->setObjectName(QStringLiteral("cmdSendNow"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    setTabOrder(m_message, m_sendNow);
    setTabOrder(m_sendNow, m_cancel);
    m_message->setFocus();
    connect(m_sendNow, &QPushButton::clicked, this, &SupportMessageForm::onSendNow);
    connect(m_cancel, &QPushButton::clicked, this, [this] { s_trap.run("cmdCancel_Click", [this] { reject(); }); });

    const TwipsLayout layout(this);
    layout.resizeClient(this, s_designWidth, s_designHeight);
    // The rows stack with gaps of 120 twips: the message ends at 120 + 3210 = 3330, the label runs
    // from 3450 to 4200, and the buttons start at 4320.
    layout.place(m_message, 120, 120, 7545, 3210);
    layout.place(m_instructions, 120, 3450, 7545, 750);
    layout.place(m_sendNow, 5115, 4320, 1215, 375);
    layout.place(m_cancel, 6450, 4320, 1215, 375);
}

bool SupportMessageForm::layoutForm()
{
    return s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        // The controls are fitted into the window as it stands, from the top down.
        const TwipsLayout layout(this, DialogSection::frame(m));
        const DialogSection section(module);
        setWindowTitle(section.text(QStringLiteral("Caption")));
        const int windowWidth = layout.outerWidth();
        const int windowHeight = layout.outerHeight();

        const int messageWidth = windowWidth - 2 * (m.formBLRBorder + m.border);
        // Besides the window frame, this takes off three rows and five borders: above the message,
        // below it, inside the two-row label, below the label and below the buttons. A change to
        // the rows placed below must be matched here.
        const int messageHeight = windowHeight - (m.formTopBorder + m.formBLRBorder + 5 * m.border + 3 * m.rowHeight);
        layout.place(m_message, m.border, m.border, messageWidth, messageHeight);
        m_instructions->setText(section.text(QStringLiteral("lblInstructions")));
        const int labelTop = m.border + messageHeight + m.border;
        const int labelHeight = 2 * m.rowHeight + m.border;
        layout.place(m_instructions, m.border, labelTop, messageWidth, labelHeight);
        const int buttonTop = labelTop + labelHeight + m.border;
        m_cancel->setText(section.text(QStringLiteral("cmdCancel")));
        // Aligns Cancel with the message's right edge, and Send Now goes one border to its left.
        // With a border of 120, a message width of 7545 and a button width of 1215, Cancel starts
        // at 6450 and Send Now at 5115, as in the design.
        const int cancelLeft = m.border + messageWidth - m.buttonWidth;
        layout.place(m_cancel, cancelLeft, buttonTop, m.buttonWidth, m.rowHeight);
        m_sendNow->setText(section.text(QStringLiteral("cmdSendNow")));
        layout.place(m_sendNow, cancelLeft - (m.buttonWidth + m.border), buttonTop, m.buttonWidth, m.rowHeight);
    });
}

// Used by both the writing and the attaching, so the two name the same file.
QString SupportMessageForm::processLogPath()
{
    return QDir(AppFolders::dataFolder()).filePath(processLogName);
}

// Throws when there is no log or the file cannot be written, which ends the send before a mail
// item is created.
void SupportMessageForm::writeProcessLog() const
{
    const ProgressLogText* log = m_context.progressLog();
    if (!log)
        throw AutomationError::objectNotSet();
    const QString path = processLogPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AutomationError::pathFileAccess(path);
    // The box's text as it stands, in the locale's encoding, without a byte-order mark or an
    // added line end.
    QStringEncoder encode(QStringConverter::System);
    const QByteArray bytes = encode(log->progressLogText());
    QSaveFile file(path);
    // The conditions run in order, so commit() replaces the earlier file only after a complete
    // write; on failure that file stays as it was. An empty log passes, with 0 bytes written of 0.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AutomationError::pathFileAccess(path);
}

void SupportMessageForm::onSendNow()
{
    BusyTold::run(s_trap, "cmdSendNow_Click", BusyTold::captionOf(*m_sendNow), this, [this] {
        const std::shared_ptr<outlook::Application> application = outlook::Application::create();
        const std::shared_ptr<outlook::NameSpace> session = application->getNamespace(QStringLiteral("MAPI"));
        writeProcessLog();

        const auto inbox = session->getDefaultFolder(outlook::NameSpace::FolderInbox);
        const auto mail = std::dynamic_pointer_cast<outlook::MailItem>(inbox->items()->add(outlook::Folder::MailItems));
        // The cast gives null when the added item is not a mail item.
        if (!mail)
            throw AutomationError::typeMismatch();
        mail->setSubject(subject);
        mail->setBody(m_message->toPlainText());

        // Both connectors are obtained outside passOver(), so an exception here stops the send,
        // while one from asking them for a path below costs only that attachment.
        const ConfigConnectorRef config(ConfigClient::connector());
        const ErrorConnectorRef errorLog(ErrorLogClient::connector());
        // Each addition has its own passOver(), so one that fails does not skip those after it.
        passOver([&] { mail->attachments()->add(config.FullFileName()); });
        passOver([&] { mail->attachments()->add(errorLog.LogPath()); });
        passOver([&] { mail->attachments()->add(processLogPath()); });
        passOver([&] { mail->recipients()->add(supportAddress); });
        mail->send();
        accept();
    });
}

} // namespace qv
