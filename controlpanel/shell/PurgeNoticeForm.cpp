/*
 * Shows one reusable dialog that asks what to do with items about to be purged, and turns the
 * chosen option into a setting on the agent and an answer for the engine. setDetails() resets the
 * dialog, loads its texts and fills in the warning; showEvent() starts the countdown if it is
 * armed. OK and the countdown both end in onOk(), which writes the setting and accepts, and done()
 * then works out the answer for whatever way the dialog closed. m_unanswered tells done() whether
 * onOk() came first, and m_countdownArmed tells showEvent() whether there is a countdown to start.
 */
#include "controlpanel/shell/PurgeNoticeForm.h"

#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/AgentRef.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigSection.h"
#include "interfaces/HistoryRef.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/TwipsLayout.h"

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, PurgeNoticeForm::module);

    // The design: a fixed client area, and the texts the configuration's keys are created with. The
    // width holds the longest option's shipped text on one line in the desktop's usual font.
    constexpr int s_designWidth = 8100;
    constexpr int s_designHeight = 5700;
    const QString s_designCaption = QStringLiteral("Orvane Stowlet");
    const QString s_designTitle
        = QStringLiteral("Items that have already been filed for you are about to be deleted from a working folder.");
    const QString s_designItemCount
        = QStringLiteral("Agent $AgentName has identified $ItemCount $ItemType(s) to purge from the following folder:");
    const QString s_designMessage = QStringLiteral(
        "This selection is based on the Agent configuration.  These Items have already been filed safely in a Period "
        "Store.");
    const QString s_designQuestion = QStringLiteral("How do you wish to proceed?");
    const QStringList s_designOptions { QStringLiteral("Purge Items"),
        QStringLiteral("Purge Items and don't ask me this question again"), QStringLiteral("Do not Purge these Items"),
        QStringLiteral("Do not purge these Items and disable Purging from this Agent next time it runs") };
    // These names are the object names and also the stems of the configuration keys, such as
    // "optPurge_Caption" and "optPurge_ToolTip". Their order is that of the design texts and of
    // the two tables below, all indexed by the same option number.
    const QStringList s_optionNames { QStringLiteral("optPurge"), QStringLiteral("optPurgeDontAsk"),
        QStringLiteral("optDontPurge"), QStringLiteral("optDontPurgeDontAsk") };
    // Index 2 is "Do not Purge these Items", so a countdown that runs out untouched keeps the
    // items and leaves the agent asking next time.
    constexpr int s_preselectedOption = 2;

    // What each option writes to the agent and answers the engine, in the options' order.
    constexpr slPurgeNotify s_optionPurgeNotify[] { slPurgeNotify::PNAsk, slPurgeNotify::PNDontAsk,
        slPurgeNotify::PNAsk, slPurgeNotify::PNDontPurge };
    // Options 0 and 1 give the same answer, as do 2 and 3; within each pair the difference lies in
    // what is written to the agent.
    constexpr qint16 s_optionResult[] { qint16(slPurgeNotifyResult::PRContinue),
        qint16(slPurgeNotifyResult::PRContinue), qint16(slPurgeNotifyResult::PRDontContinue),
        qint16(slPurgeNotifyResult::PRDontContinue) };

    // A stored timeout outside 16 bits fails the text load at its last action.
    const ConfigSetting<qint16> s_timeout { "Timeout", "Integer", qint16(30000), MissingKey::Create,
        &SettingVariant::toInteger };

    // The agent the warning came from: the one under the warning's index, when it still bears the
    // warning's name (names repeat, and a name that reads as a number would be taken as a key). A
    // warning without an index finds the agent by name.
    AgentRef warningAgent(const HistoryRef& history, const PurgeNotifyDetails& details)
    {
        if (details.AgentIndex <= 0) {
            const AgentRef named = history.Agent(details.AgentName);
            if (named.isNull())
                throw AutomationError::objectNotSet();
            return named;
        }
        const AgentRef indexed = history.Agent(details.AgentIndex);
        // An agent list that changed since the warning fails here, rather than having the choice
        // written to another agent that now has this index.
        if (indexed.isNull() || indexed.Name() != details.AgentName)
            throw AutomationError::objectNotSet();
        return indexed;
    }

} // namespace

PurgeNoticeForm::PurgeNoticeForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    buildDesign();
    restoreDesign();
}

PurgeNoticeForm::~PurgeNoticeForm() = default;

void PurgeNoticeForm::buildDesign()
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("picBanner"));
    m_banner->setAutoFillBackground(true);
    m_banner->setBackgroundRole(QPalette::Base);
    m_descriptiveTitle = new QLabel(m_banner);
    m_descriptiveTitle->setObjectName(QStringLiteral("lblDescriptiveTitle"));
    m_descriptiveTitle->setWordWrap(true);
    QFont bold = m_descriptiveTitle->font();
    bold.setBold(true);
    m_descriptiveTitle->setFont(bold);
    m_image = new QLabel(m_banner);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignCenter);
    // The warning icon comes from the current style, so its look follows the desktop.
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    const auto label = [this](const char* name) {
        auto* made = new QLabel(this);
        made->setObjectName(QString::fromLatin1(name));
        made->setWordWrap(true);
        return made;
    };
    m_itemCount = label("lblItemCount");
    m_folder = label("lblFolder");
    m_message = label("lblMessage");
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Line1"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    m_question = label("lblQuestion");

    m_optionGroup = new QButtonGroup(this);
    for (int i = 0; i < s_optionNames.size(); ++i) {
        auto* option = new QRadioButton(this);
        option->setObjectName(s_optionNames[i]);
        // The button's id in the group is the option's index, the same one that m_options and the
        // tables use.
        m_optionGroup->addButton(option, i);
        m_options.append(option);
    }
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &PurgeNoticeForm::onOk);

    m_countdown = new QTimer(this);
    m_countdown->setObjectName(QStringLiteral("tmrTimeout"));
    m_countdown->setSingleShot(true);
    connect(m_countdown, &QTimer::timeout, this, [this] { s_trap.run("tmrTimeout_Timer", [this] { onOk(); }); });

    // The fixed design layout: the banner across the top, then the labels, the rule, the question
    // and the options at one left margin, OK at the bottom right.
    const TwipsLayout layout(this);
    layout.resizeClient(this, s_designWidth, s_designHeight);
    const int margin = 120;
    const int inner = s_designWidth - 2 * margin;
    layout.place(m_banner, 0, 0, s_designWidth, 840);
    // The title is 8100 - 360 - 600 = 7140 wide and ends at 7260; the image starts at 7380, one
    // margin further on.
    layout.place(m_descriptiveTitle, margin, 120, s_designWidth - 3 * margin - 600, 600);
    layout.place(m_image, s_designWidth - margin - 600, 120, 600, 600);
    layout.place(m_itemCount, margin, 1000, inner, 500);
    layout.place(m_folder, margin, 1520, inner, 300);
    layout.place(m_message, margin, 1900, inner, 540);
    layout.place(rule, margin, 2560, inner, 30);
    layout.place(m_question, margin, 2700, inner, 300);
    // The options start at 3080, 3500, 3920 and 4340, so the last one ends at 4700, above OK at
    // 5700 - 615 = 5085.
    for (int i = 0; i < m_options.size(); ++i)
        layout.place(m_options[i], margin, 3080 + i * 420, inner, 360);
    layout.place(m_ok, s_designWidth - margin - 1215, s_designHeight - 240 - 375, 1215, 375);
}

// Must run before loadConfig(), which uses the texts and tooltips standing in the controls as the
// content for missing keys. Without the reset, a text left from the previous warning, its agent
// name and count already filled in, could be stored as the configured sentence.
void PurgeNoticeForm::restoreDesign()
{
    setWindowTitle(s_designCaption);
    m_descriptiveTitle->setText(s_designTitle);
    m_itemCount->setText(s_designItemCount);
    m_folder->clear();
    m_message->setText(s_designMessage);
    m_question->setText(s_designQuestion);
    for (int i = 0; i < m_options.size(); ++i)
        m_options[i]->setText(s_designOptions[i]);
    m_ok->setText(QStringLiteral("OK"));
    // The search goes through all levels, so the labels inside the banner lose their tooltips too.
    for (QWidget* control : findChildren<QWidget*>())
        control->setToolTip(QString());
    // No option is selected in the design.
    m_optionGroup->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, which is why exclusiveness
    // is off during this loop.
    for (QRadioButton* option : std::as_const(m_options))
        option->setChecked(false);
    m_optionGroup->setExclusive(true);
}

void PurgeNoticeForm::setDetails(const PurgeNotifyDetails& details)
{
    m_details = details;
    // Form_Load: every warning starts from the design with the answer "keep the items".
    m_countdown->stop();
    m_countdownArmed = false;
    // Set before anything that can fail, so that a dialog whose texts or timeout could not be
    // loaded still starts from the answer that keeps the items.
    m_answer = qint16(slPurgeNotifyResult::PRDontContinue);
    m_unanswered = true;
    restoreDesign();
    // A failed load does not stop populateForm(): it then works with the texts reached so far and
    // with the timeout last read, 0 if none was.
    loadConfig();
    populateForm();
}

bool PurgeNoticeForm::loadConfig()
{
    return s_trap.run("LoadConfig", [this] {
        // Makes the collection first if it is missing, so that the keys below have a place to be
        // created in.
        ConfigClient::requiredRoot().Entry(textsSection, true, QStringLiteral("Collection"));
        const ConfigSection section(s_trap, textsSection);
        // A missing key is made with the control's design text; a present one wins.
        const auto text = [&](QAnyStringView key, const QString& designText) {
            return section.entry(key, QStringLiteral("String"), designText).GetContent().toString();
        };
        setWindowTitle(text("Form_Caption", windowTitle()));
        m_descriptiveTitle->setText(text("lblDescriptiveTitle_Caption", m_descriptiveTitle->text()));
        m_descriptiveTitle->setToolTip(text("lblDescriptiveTitle_ToolTip", m_descriptiveTitle->toolTip()));
        m_itemCount->setText(text("lblItemCount_Caption", m_itemCount->text()));
        m_itemCount->setToolTip(text("lblItemCount_ToolTip", m_itemCount->toolTip()));
        // Filled here as well as in populateForm(), so the folder is shown even when that method
        // refuses the timeout.
        m_folder->setText(m_details.Folder);
        m_folder->setToolTip(text("lblFolder_ToolTip", m_folder->toolTip()));
        m_message->setText(text("lblMessage_Caption", m_message->text()));
        m_message->setToolTip(text("lblMessage_ToolTip", m_message->toolTip()));
        m_question->setText(text("lblQuestion_Caption", m_question->text()));
        m_question->setToolTip(text("lblQuestion_ToolTip", m_question->toolTip()));
        for (int i = 0; i < m_options.size(); ++i) {
            const QString& name = s_optionNames[i];
            m_options[i]->setText(text(QString(name + QStringLiteral("_Caption")), m_options[i]->text()));
            m_options[i]->setToolTip(text(QString(name + QStringLiteral("_ToolTip")), m_options[i]->toolTip()));
        }
        m_ok->setText(text("cmdOK_Caption", m_ok->text()));
        m_ok->setToolTip(text("cmdOK_ToolTip", m_ok->toolTip()));
        // Read last, in milliseconds. The default of 30000 is 30 seconds, and 16 bits allow at
        // most 32767, a little under 33 seconds.
        m_timeout = section.read(s_timeout);
    });
}

bool PurgeNoticeForm::populateForm()
{
    return s_trap.run("PopulateForm", [this] {
        // A negative interval is refused: no countdown, nothing preselected, nothing replaced.
        if (m_timeout < 0)
            throw AutomationError::invalidCall();
        m_countdown->setInterval(m_timeout);
        // An interval of 0 starts no countdown.
        m_countdownArmed = m_timeout > 0;
        // A dialog that is already on screen gets no new show event, so its countdown has to start
        // here; otherwise showEvent() starts it.
        if (m_countdownArmed && isVisible())
            m_countdown->start();
        m_options[s_preselectedOption]->setChecked(true);
        // Works on the configured sentence, so a changed text may use the placeholders in any
        // order. For 12 items of type "Note" from agent "Notes" the design text reads "Agent Notes
        // has identified 12 Note(s) to purge from the following folder:".
        QString sentence = m_itemCount->text();
        sentence.replace(QStringLiteral("$AgentName"), m_details.AgentName, Qt::CaseInsensitive);
        sentence.replace(QStringLiteral("$ItemCount"), QString::number(m_details.ItemCount), Qt::CaseInsensitive);
        sentence.replace(QStringLiteral("$ItemType"), m_details.ItemType, Qt::CaseInsensitive);
        m_itemCount->setText(sentence);
        m_folder->setText(m_details.Folder);
    });
}

void PurgeNoticeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event also comes when a minimized window is restored; a running countdown is left
    // alone then and does not begin again.
    if (m_countdownArmed && !m_countdown->isActive())
        m_countdown->start();
}

void PurgeNoticeForm::onOk()
{
    s_trap.run("cmdOK_Click", [this] {
        // Answered once: the countdown has nothing left to do while OK's own calls wait.
        if (!m_unanswered)
            return;
        // The flags change before the calls to the engine, because a click or a timeout handled
        // while those wait would enter onOk() a second time. done() also needs m_unanswered false
        // by the time accept() reaches it.
        m_countdown->stop();
        m_countdownArmed = false;
        m_unanswered = false;
        // Traps its own failures, so the dialog closes and answers as chosen even when the agent
        // could not be found or written.
        setPurgeNotify();
        accept();
    });
}

void PurgeNoticeForm::setPurgeNotify()
{
    s_trap.run("SetPurgeNotify", [this] {
        const StowletRef& engine = m_context.engine();
        // With no option selected nothing is written to the agent, but the release below still
        // takes place.
        if (const int option = selectedOption(); option >= 0) {
            const AgentRef agent = warningAgent(engine.History(), m_details);
            agent.SetPurgeNotify(s_optionPurgeNotify[option]);
        }
        engine.ReleaseOutlook();
    });
}

int PurgeNoticeForm::selectedOption() const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (m_options[i]->isChecked())
            return i;
    }
    return -1;
}

// OK, Escape and the close box all come through here, which makes it the one place where the final
// answer is set.
void PurgeNoticeForm::done(int result)
{
    s_trap.run("Form_Unload", [this] {
        m_countdown->stop();
        m_countdownArmed = false;
        const int option = selectedOption();
        // OK with option 1 answers PRContinue. The close box with option 0 checked leaves
        // m_unanswered true and answers PRDontContinue, as does OK with nothing selected.
        m_answer = !m_unanswered && option >= 0 ? s_optionResult[option]
                                                : qint16(slPurgeNotifyResult::PRDontContinue);
    });
    // Outside the trap, so the dialog closes even if the step above fails.
    QDialog::done(result);
}

} // namespace qv
