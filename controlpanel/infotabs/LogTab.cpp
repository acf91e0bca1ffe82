#include "controlpanel/infotabs/LogTab.h"

#include "controlpanel/infotabs/ProgressLog.h"
#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PendingEngineChange.h"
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
#include <algorithm>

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
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { m_trap.run("writeHeldLines", [this] { writeHeldLines(); }); });
    // The main window lets go of the monitor before the engine when it unloads.
    if (auto* popup = qobject_cast<PopupWindow*>(window))
        connect(popup, &PopupWindow::releasingEngine, this, [this] {
            m_pendingLevel.forget();
            releaseMonitor();
        });
    // The engine answers again after a level chosen meanwhile: the options show the level it has
    // then, the one chosen or another client's chosen after it, and the monitor is bound to match.
    m_pendingLevel.setSettled([this] { followEngineLevel(); });
}

LogTab::~LogTab()
{
    m_monitorEvents.disconnect();
}

QString LogTab::progressLogText() const
{
    // The box holds its lines with line feeds; the file's lines end with a carriage return too.
    // Lines heard but not yet written are sent too, in their place at the top.
    if (!m_entriesBox)
        return QString();
    QString text = heldText() + m_entriesBox->toPlainText();
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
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
        m_heldLines.clear();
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

LogTab::StoredLevel LogTab::levelOf(const QString& stored)
{
    for (const auto& [each, name] : { std::pair { Level::On, s_on }, std::pair { Level::Off, s_off },
             std::pair { Level::Verbose, s_verbose } }) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return { each, stored == name };
    }
    return { Level::Off, true };
}

void LogTab::LoadLog()
{
    // A level the person chose while the engine did not answer is on its way: the options keep
    // showing it until the engine answers again (followEngineLevel).
    if (m_pendingLevel.isPending())
        return;
    m_trap.run("LoadLog", [this] {
        const StoredLevel stored = levelOf(m_context.engine().Logging());
        const bool changed = !option(stored.level)->isChecked();
        select(stored.level);
        // A changed selection applies the level once, as the user's click would. A stored level
        // that differs only in letter case is written back in the engine's spelling: the engine
        // compares the level exactly, and does what the option shows only then.
        if (changed || !stored.exact)
            SetLoggingState();
    });
}

void LogTab::bindMonitor()
{
    const MonitorRef monitor = m_context.engine().Monitor();
    if (!monitor)
        throw AutomationError::objectNotSet();
    // Held before the events are connected: the first may be handled while the connection's
    // answer is still on its way back.
    m_monitor = monitor;
    m_monitorEvents.connect(monitor);
}

void LogTab::releaseMonitor()
{
    m_monitorEvents.disconnect();
    m_monitor = {};
}

std::optional<LogTab::Level> LogTab::selectedLevel() const
{
    for (Level each : { Level::On, Level::Off, Level::Verbose }) {
        if (option(each)->isChecked())
            return each;
    }
    return std::nullopt;
}

void LogTab::SetLoggingState()
{
    const std::optional<Level> level = selectedLevel();
    if (!level)
        return;
    // The level goes to the engine whatever becomes of the monitor's binding, and before it: a
    // monitor not bound costs progress lines, never the person's choice. While the engine does not
    // answer, the choice is on its way and pending, and the options and the binding follow what the
    // engine has once it answers; one the engine refused gives way to the level the engine has.
    const QString name = *level == Level::On ? s_on : *level == Level::Off ? s_off : s_verbose;
    bool refused = false;
    m_trap.run("SetLoggingState", [&] {
        try {
            m_pendingLevel.let(m_context.engine(), QStringLiteral("Logging"), name);
        } catch (const AutomationError&) {
            refused = !m_pendingLevel.isPending();
            throw;
        }
    });
    if (refused) {
        // The options show the level the engine kept; the binding stays as it was with it.
        m_trap.run("SetLoggingState", [this] { select(levelOf(m_context.engine().Logging()).level); });
        return;
    }
    if (m_pendingLevel.isPending())
        return;
    m_trap.run("SetLoggingState", [&] {
        try {
            if (*level == Level::Off)
                releaseMonitor();
            else
                bindMonitor();
        } catch (const AutomationError& failure) {
            if (PendingEngineChange::isUnanswered(failure, m_context.engine()))
                m_pendingLevel.awaitAnswer(m_context.engine(), name);
            throw;
        }
    });
}

void LogTab::followEngineLevel()
{
    m_trap.run("LoadLog", [this] {
        const Level level = levelOf(m_context.engine().Logging()).level;
        select(level);
        if (level == Level::Off)
            releaseMonitor();
        else if (!isMonitorBound())
            bindMonitor();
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
    m_heldLines.append(line);
    scheduleWrite();
}

void LogTab::scheduleWrite()
{
    if (m_writeTimer.isActive())
        return;
    const qint64 sinceWrite = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : writeIntervalMs;
    m_writeTimer.start(int(std::clamp<qint64>(writeIntervalMs - sinceWrite, 0, writeIntervalMs)));
}

QString LogTab::heldText() const
{
    QString text;
    for (auto line = m_heldLines.crbegin(); line != m_heldLines.crend(); ++line)
        text += *line + QLatin1Char('\n');
    return text;
}

void LogTab::writeHeldLines()
{
    if (m_heldLines.isEmpty() || !m_entriesBox)
        return;
    // Lines past the cap would only be let go of again.
    if (m_heldLines.size() > maximumLines)
        m_heldLines.remove(0, m_heldLines.size() - maximumLines);
    const QString text = heldText();
    m_heldLines.clear();
    m_sinceWrite.start();
    QTextDocument* document = m_entriesBox->document();
    QTextCursor top(document);
    top.movePosition(QTextCursor::Start);
    top.insertText(text);
    // The newest lines only: what lies below the last kept line goes.
    if (document->blockCount() > maximumLines + 1) {
        QTextCursor rest(document->findBlockByNumber(maximumLines));
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        rest.removeSelectedText();
    }
}

} // namespace qv
