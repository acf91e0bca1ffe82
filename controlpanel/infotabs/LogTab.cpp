#include "controlpanel/infotabs/LogTab.h"

#include "controlpanel/infotabs/ProgressLog.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "controlpanel/shell/SupportMessageForm.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/ModalDialog.h"
#include "platform/desktop/TwipsLayout.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>

namespace qv {

namespace {

    const QString s_off = QStringLiteral("Off");
    const QString s_on = QStringLiteral("On");
    const QString s_verbose = QStringLiteral("Verbose");

} // namespace

LogTab::LogTab(PanelContext& context, QWidget* window)
    : m_context(context)
    , m_trap(PopupWindow::component, PopupWindow::module)
    , m_page(new QWidget(window))
    , m_entriesBox(new QPlainTextEdit(QStringLiteral("Text1"), m_page))
    , m_offOption(new QRadioButton(s_off, m_page))
    , m_onOption(new QRadioButton(s_on, m_page))
    , m_verboseOption(new QRadioButton(s_verbose, m_page))
    , m_sendDiagnosticsButton(new QPushButton(QStringLiteral("Send Diagnostics"), m_page))
{
    m_page->setObjectName(QStringLiteral("picLo"));
    m_page->hide();
    m_entriesBox->setObjectName(QStringLiteral("txtLoEntries"));
    m_entriesBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_entriesBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_entriesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_offOption->setObjectName(QStringLiteral("optLoOff"));
    m_onOption->setObjectName(QStringLiteral("optLoOn"));
    m_verboseOption->setObjectName(QStringLiteral("optLoVerbose"));
    m_sendDiagnosticsButton->setObjectName(QStringLiteral("cmdLoSendDiagnostics"));
    // A selection the user makes applies the level (optLoOff_Click and its two siblings).
    for (QRadioButton* button : { m_offOption.data(), m_onOption.data(), m_verboseOption.data() }) {
        connect(button, &QRadioButton::toggled, this, [this](bool selected) {
            if (selected)
                SetLoggingState();
        });
    }
    connect(m_sendDiagnosticsButton, &QPushButton::clicked, this, &LogTab::cmdLoSendDiagnostics_Click);
    m_monitorEvents.onProcessingDetails = [this](osProcessingEvents event, const MonitorRef::Details& details) {
        mobjMonitor_ProcessingStatus(event, details);
    };
    m_monitorEvents.onReadvised = [this] { mobjMonitor_Readvised(); };
    // The main window lets go of the monitor before the engine when it unloads.
    if (auto* popup = qobject_cast<PopupWindow*>(window))
        connect(popup, &PopupWindow::releasingEngine, this, &LogTab::releaseMonitor);
}

LogTab::~LogTab()
{
    m_monitorEvents.disconnect();
}

QString LogTab::progressLogText() const
{
    // The box holds its lines with line feeds; the file's lines end with a carriage return too.
    return m_entriesBox ? m_entriesBox->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")) : QString();
}

void LogTab::LayoutLog()
{
    m_trap.run("LayoutLog", [this] {
        const DialogSection section(sectionName);
        const FormLayoutMetrics& m = m_context.metrics();
        const TwipsLayout twips(m_page);
        const int pageWidth = twips.toTwipsX(m_page->width());
        const int pageHeight = twips.toTwipsY(m_page->height());

        twips.place(m_entriesBox, 0, m.border, pageWidth, pageHeight - (m.rowHeight + 2 * m.border));
        m_entriesBox->clear();
        const QRect box = twips.placeOf(m_entriesBox);
        m_entriesBox->setToolTip(section.text(QStringLiteral("txtLoEntries-Tip")));

        const int optionsTop = box.top() + box.height() + m.border;
        int left = 0;
        for (const auto& [button, key] : { std::pair { m_offOption.data(), QStringLiteral("optLoOff") },
                 std::pair { m_onOption.data(), QStringLiteral("optLoOn") },
                 std::pair { m_verboseOption.data(), QStringLiteral("OptLoVerbose") } }) {
            button->setText(section.text(key));
            button->setToolTip(section.text(key + QStringLiteral("-Tip")));
            twips.place(button, left, optionsTop, m.buttonWidth, m.rowHeight);
            const QRect place = twips.placeOf(button);
            left = place.left() + place.width() + m.border;
        }

        m_sendDiagnosticsButton->setText(section.text(QStringLiteral("cmdLoSendDiagnostics")));
        m_sendDiagnosticsButton->setToolTip(section.text(QStringLiteral("cmdLoSendDiagnostics-Tip")));
        const LayoutMetric buttonWidth = 2 * m.buttonWidth;
        twips.place(m_sendDiagnosticsButton, box.left() + box.width() - buttonWidth, optionsTop, buttonWidth,
            m.rowHeight);
    });
}

QRadioButton* LogTab::option(Level level) const
{
    switch (level) {
    case Level::On:
        return m_onOption;
    case Level::Verbose:
        return m_verboseOption;
    case Level::Off:
        break;
    }
    return m_offOption;
}

void LogTab::select(Level level)
{
    for (Level each : { Level::Off, Level::On, Level::Verbose }) {
        const QSignalBlocker quiet(option(each));
        option(each)->setChecked(each == level);
    }
}

void LogTab::LoadLog()
{
    m_trap.run("LoadLog", [this] {
        const QString stored = m_context.engine().Logging();
        Level level = Level::Off;
        bool exact = true;
        for (const auto& [each, name] : { std::pair { Level::On, s_on }, std::pair { Level::Off, s_off },
                 std::pair { Level::Verbose, s_verbose } }) {
            if (stored.compare(name, Qt::CaseInsensitive) == 0) {
                level = each;
                exact = stored == name;
                break;
            }
        }
        const bool changed = !option(level)->isChecked();
        select(level);
        // A changed selection applies the level once, as the user's click would. A stored level
        // that differs only in letter case is written back in the engine's spelling: the engine
        // compares the level exactly, and does what the option shows only then.
        if (changed || !exact)
            SetLoggingState();
    });
}

void LogTab::bindMonitor()
{
    const MonitorRef monitor = m_context.engine().Monitor();
    if (!monitor)
        throw AutomationError::objectNotSet();
    m_monitorEvents.connect(monitor);
    m_monitor = monitor;
}

void LogTab::releaseMonitor()
{
    m_monitorEvents.disconnect();
    m_monitor = {};
}

void LogTab::SetLoggingState()
{
    m_trap.run("SetLoggingState", [this] {
        if (m_onOption->isChecked()) {
            bindMonitor();
            m_context.engine().SetLogging(s_on);
        } else if (m_offOption->isChecked()) {
            m_context.engine().SetLogging(s_off);
            releaseMonitor();
        } else if (m_verboseOption->isChecked()) {
            bindMonitor();
            m_context.engine().SetLogging(s_verbose);
        }
    });
}

void LogTab::cmdLoSendDiagnostics_Click()
{
    m_trap.run("cmdLoSendDiagnostics_Click", [this] {
        // Each opening loads the dialog afresh, with an empty description.
        SupportMessageForm supportMessage(m_context, m_page->window());
        ModalDialog::exec(supportMessage);
    });
}

void LogTab::mobjMonitor_ProcessingStatus(osProcessingEvents event, const MonitorRef::Details& details)
{
    m_trap.run("mobjMonitor_ProcessingStatus", [&] {
        if (const std::optional<QString> line = ProgressLog::line(event, details))
            addLine(*line);
    });
}

void LogTab::mobjMonitor_Readvised()
{
    m_trap.run("mobjMonitor_Readvised", [this] {
        if (const std::optional<QString> line = ProgressLog::line(ProgressLog::standingEvent(m_monitor), m_monitor))
            addLine(*line);
    });
}

void LogTab::addLine(const QString& line)
{
    QTextDocument* document = m_entriesBox->document();
    QTextCursor top(document);
    top.movePosition(QTextCursor::Start);
    top.insertText(line + QLatin1Char('\n'));
    // The newest lines only: what lies below the last kept line goes.
    if (document->blockCount() > maximumLines + 1) {
        QTextCursor rest(document->findBlockByNumber(maximumLines));
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        rest.removeSelectedText();
    }
}

} // namespace qv
