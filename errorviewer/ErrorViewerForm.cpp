#include "errorviewer/ErrorViewerForm.h"

#include "errorviewer/ComponentComboBox.h"
#include "errorviewer/ErrorViewerLog.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/LayoutMetric.h"
#include "platform/desktop/TwipsLayout.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

namespace qv {

namespace {

    constexpr int s_designWidth = 10800;
    constexpr int s_designHeight = 4350;
    // How far past the place it follows the viewer looks for a heard entry's line: the line is
    // the next one unless the entry was never written.
    constexpr qint64 s_lineReach = 64 * 1024;

    const QString s_separator = QStringLiteral(" : ");

    // A line without its stamp: an entry's text is stamped when it is read, its line when written.
    QString withoutStamp(const QString& line)
    {
        return line.section(s_separator, 1);
    }

    QString lineOf(const QByteArray& bytes)
    {
        return QString::fromUtf8(bytes).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }

} // namespace

ErrorViewerForm::ErrorViewerForm(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmErrorViewer"));
    setWindowTitle(QStringLiteral("Error Log"));

    m_titlesLabel
        = new QLabel(QStringLiteral("Date Time : Type : Componant : Module : Routine : Number : Description "), this);
    m_titlesLabel->setObjectName(QStringLiteral("lblColumnTitles"));
    m_entriesBox = new QPlainTextEdit(this);
    m_entriesBox->setObjectName(QStringLiteral("txtEntries"));
    m_entriesBox->setReadOnly(true);
    m_entriesBox->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_entriesBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_filterLabel = new QLabel(QStringLiteral("Select Componant"), this);
    m_filterLabel->setObjectName(QStringLiteral("lblComponantSelect"));
    m_filterBox = new ComponentComboBox(this);
    m_filterBox->setObjectName(QStringLiteral("cboComponants"));
    m_filterBox->setEditable(true);
    m_filterBox->setInsertPolicy(QComboBox::NoInsert);
    m_pathLabel = new QLabel(QStringLiteral("Log File Path"), this);
    m_pathLabel->setObjectName(QStringLiteral("lblLogFilePath"));
    m_pathBox = new QLineEdit(this);
    m_pathBox->setObjectName(QStringLiteral("txtLogFilePath"));
    m_clearButton = new QPushButton(QStringLiteral("Clear"), this);
    m_clearButton->setObjectName(QStringLiteral("cmdClear"));

    // The tab order of the window's design.
    setTabOrder(m_entriesBox, m_filterBox);
    setTabOrder(m_filterBox, m_clearButton);
    setTabOrder(m_clearButton, m_pathBox);

    connect(m_filterBox, &QComboBox::editTextChanged, this, &ErrorViewerForm::rebuildView);
    connect(m_filterBox, &QComboBox::activated, this, &ErrorViewerForm::rebuildView);
    connect(m_filterBox, &ComponentComboBox::popupAboutToShow, this, &ErrorViewerForm::refillComponents);
    connect(m_clearButton, &QPushButton::clicked, this, &ErrorViewerForm::onClear);
    connect(m_pathBox, &QLineEdit::editingFinished, this, &ErrorViewerForm::onLogFilePathConfirmed);

    m_skeleton.setUnloadRoutine([this] { releaseErrorLog(); });
    TwipsLayout(this).resizeClient(this, s_designWidth, s_designHeight);
}

ErrorViewerForm::~ErrorViewerForm()
{
    unload();
}

// ---- start-up and unload

bool ErrorViewerForm::load()
{
    return m_skeleton.load([this] { startUp(); }) != ProgramSkeleton::LoadResult::NotAttached;
}

void ErrorViewerForm::startUp()
{
    m_cfg = ConfigClient::root();
    m_error = ErrorLogClient::errorObject();
    // From here on entries reach the window; the start note above is never shown.
    m_events = EventConnection(
        m_error, [this](const QString& event, QVariantList& args) { onErrorEvent(event, args); },
        [this] { addMissedLines(); });
    m_entries.clear();

    m_filterBox->addItem(allComponents);
    m_filterBox->setEditText(allComponents);
    rebuildView();
    addSectionNames();

    // The path shown is the one in use; filling the box is no edit of it.
    m_pathBox->setText(m_error.get(QStringLiteral("LogFilePath")).toString());
    m_pathBox->setModified(false);
    followLogFile(m_pathBox->text());
    layoutForm();
}

void ErrorViewerForm::addSectionNames()
{
    const ConfigEntryRef section = m_cfg.Entry(QStringLiteral("Componants"));
    if (!section)
        return;
    QStringList names;
    for (const ConfigEntryRef& child : section.ConfigEntries())
        names << child.Name();
    m_filterBox->addItems(names);
}

void ErrorViewerForm::unload()
{
    m_skeleton.unload();
}

void ErrorViewerForm::releaseErrorLog()
{
    try {
        m_events.disconnect();
    } catch (const std::exception& failure) {
        qCInfo(lcErrorViewer) << "disconnecting from the error log:" << failure.what();
    }
    m_cfg = ConfigEntryRef();
    m_error = ObjectHandle();
    m_entries.clear();
}

void ErrorViewerForm::closeEvent(QCloseEvent* event)
{
    unload();
    event->accept();
}

// ---- entries and the view

bool ErrorViewerForm::matches(const QString& componant) const
{
    const QString filter = m_filterBox->currentText();
    return filter == allComponents || componant == filter;
}

void ErrorViewerForm::onErrorEvent(const QString& event, QVariantList& args)
{
    if (event == QLatin1String("NewEntry"))
        trap("mobjError_NewEntry", [&] {
            try {
                onNewEntry(toHandle(args.value(0)));
            } catch (const AutomationError& e) {
                // An entry that ended before it was read: the error log dropped this viewer, which
                // reads the line from the log file once it has advised again.
                if (e.number() != AutomationError::Disconnected)
                    throw;
            }
        });
}

void ErrorViewerForm::onNewEntry(const ObjectHandle& entry)
{
    if (entry.isNull())
        return;
    KeptEntry kept { entry.get(QStringLiteral("Componant")).toString(), entry.get(QStringLiteral("Text")).toString() };
    if (!accountForHeardLine(kept.line))
        addEntry(std::move(kept));
}

void ErrorViewerForm::followLogFile(const QString& path)
{
    m_logPath = path;
    m_accountedTo = QFileInfo(path).size();
    m_shownFromFileTo = m_accountedTo;
}

bool ErrorViewerForm::accountForHeardLine(const QString& line)
{
    // Lines shown from the file after a drop whose entries arrive now: the entry is not shown
    // again. The lines before it were logged before the viewer advised again and are never heard.
    if (m_accountedTo < m_shownFromFileTo) {
        const qint64 from = std::max(m_accountedTo, m_shownFromFileTo - s_lineReach);
        if (const std::optional<qint64> after = findLine(line, from, m_shownFromFileTo)) {
            m_accountedTo = *after;
            return true;
        }
    }
    if (const std::optional<qint64> after = findLine(line, std::max(m_accountedTo, m_shownFromFileTo), -1))
        m_accountedTo = *after;
    return false;
}

std::optional<qint64> ErrorViewerForm::findLine(const QString& line, qint64 from, qint64 to) const
{
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < from || !file.seek(from))
        return std::nullopt;
    const QString wanted = withoutStamp(line);
    const qint64 end = to < 0 ? from + s_lineReach : std::min(to, from + s_lineReach);
    while (!file.atEnd() && file.pos() < end) {
        if (withoutStamp(lineOf(file.readLine())) == wanted)
            return file.pos();
    }
    return std::nullopt;
}

void ErrorViewerForm::addMissedLines()
{
    trap("mobjError_Readvised", [this] {
        // The lines written since the last one accounted for, in order; a file the error log
        // moved to meanwhile is read from its start, after the rest of the old one.
        const QString path = m_error.get(QStringLiteral("LogFilePath")).toString();
        qint64 from = std::max(m_accountedTo, m_shownFromFileTo);
        if (path != m_logPath) {
            addLinesFrom(m_logPath, from);
            m_logPath = path;
            m_accountedTo = 0;
            from = 0;
        }
        m_shownFromFileTo = addLinesFrom(m_logPath, from);
    });
}

qint64 ErrorViewerForm::addLinesFrom(const QString& path, qint64 from)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return from;
    // A file cut shorter meanwhile holds nothing of what was missed at the old places.
    if (file.size() < from || !file.seek(from))
        return file.size();
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        // A line still being written is left for its entry.
        if (!bytes.endsWith('\n'))
            return file.pos() - bytes.size();
        const QString line = lineOf(bytes);
        if (!line.isEmpty())
            addEntry({ line.section(s_separator, 2, 2), line });
    }
    return file.pos();
}

void ErrorViewerForm::addEntry(KeptEntry kept)
{
    const bool shown = matches(kept.componant);
    const QString line = kept.line;
    m_entries.push_back(std::move(kept));
    if (m_entries.size() > size_t(maxKeptEntries))
        m_entries.pop_front();
    if (!shown)
        return;

    // The new line goes on top of the view, which keeps no more lines than entries are kept.
    QTextDocument* view = m_entriesBox->document();
    QTextCursor top(view);
    top.insertText(line + QLatin1Char('\n'));
    if (view->blockCount() > maxKeptEntries + 1) {
        QTextCursor last(view->lastBlock());
        last.movePosition(QTextCursor::PreviousCharacter);
        last.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        last.removeSelectedText();
    }
}

void ErrorViewerForm::rebuildView()
{
    // Oldest first, after an empty first line; later entries go on top of it.
    QString view;
    for (const KeptEntry& kept : m_entries) {
        if (matches(kept.componant))
            view += QLatin1Char('\n') + kept.line;
    }
    m_entriesBox->setPlainText(view);
}

void ErrorViewerForm::refillComponents()
{
    trap("cboComponants_DropDown", [this] {
        const QString filter = m_filterBox->currentText();
        {
            // Refilling the list must not pick an item for the filter.
            const QSignalBlocker blocker(m_filterBox);
            m_filterBox->clear();
            m_filterBox->addItem(allComponents);
            m_filterBox->setEditText(filter);
        }
        rebuildView();
        addSectionNames();
    });
}

void ErrorViewerForm::onClear()
{
    m_entriesBox->clear();
}

void ErrorViewerForm::onLogFilePathConfirmed()
{
    trap("txtLogFilePath_Change", [this] {
        if (!m_pathBox->isModified() || m_error.isNull())
            return;
        m_pathBox->setModified(false);
        m_error.let(QStringLiteral("LogFilePath"), m_pathBox->text());
        followLogFile(m_error.get(QStringLiteral("LogFilePath")).toString());
    });
}

// ---- layout

void ErrorViewerForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_skeleton.isLoaded())
        layoutForm();
}

void ErrorViewerForm::layoutForm()
{
    // Each placement that cannot be made is skipped; the layout reports nothing.
    const TwipsLayout layout(this);
    const auto place = [&](QWidget* control, int left, int top, int width, int height) {
        layout.placeIfPossible(control, left, top, width, height);
    };
    const int width = layout.outerWidth();
    const int height = layout.outerHeight();

    place(m_titlesLabel, 100, 100, 8000, 315);
    const QRect titles = layout.placeOf(m_titlesLabel);
    const int titlesBottom = titles.top() + titles.height();
    place(m_entriesBox, 100, titlesBottom + 50, width - 300, height - titlesBottom - 100 - 315 - 750);

    // The bottom row's line is a 16-bit number; out of range, the row stays where it is.
    const QRect entries = layout.placeOf(m_entriesBox);
    const int row = entries.top() + 50 + entries.height() + 100;
    if (!LayoutMetric::fits(row))
        return;
    // A caption is at least as wide as its text in the window's font, which is wider than the
    // font the numbers were chosen for; the controls after it move along.
    const auto captionWidth
        = [&](QLabel* label, int width) { return std::max(width, layout.toTwipsX(label->sizeHint().width())); };
    const int filterLabelWidth = captionWidth(m_filterLabel, 1350);
    place(m_filterLabel, 100, row + 35, filterLabelWidth, 315);
    const int filterLeft = 100 + filterLabelWidth + 100;
    place(m_filterBox, filterLeft, row, 2000, layout.toTwipsY(m_filterBox->sizeHint().height()));
    const int pathLabelWidth = captionWidth(m_pathLabel, 1000);
    place(m_pathLabel, filterLeft + 2000 + 100, row + 35, pathLabelWidth, 315);
    place(m_pathBox, filterLeft + 2000 + 100 + pathLabelWidth + 100, row, 4000, 315);
    place(m_clearButton, width - 250 - 1000, row - 17, 1000, 350);
}

} // namespace qv
