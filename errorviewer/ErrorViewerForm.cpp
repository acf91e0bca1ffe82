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
    const QString s_separator = QStringLiteral(" : ");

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
    // The entries heard from here on follow the lines the log file holds now.
    const QString path = m_error.get(QStringLiteral("LogFilePath")).toString();
    const qint64 end = QFileInfo(path).size();
    m_shownTo = { path, 0, 0, end, end };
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
    m_pathBox->setText(path);
    m_pathBox->setModified(false);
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
    const std::optional<LogPlace> place = LogPlace::fromVariant(entry.get(QStringLiteral("LogPlace")));
    if (place && isShown(*place))
        return;
    KeptEntry kept { entry.get(QStringLiteral("Componant")).toString(), entry.get(QStringLiteral("Text")).toString() };
    // Entries heard while those reads waited may have shown this one's line from the file.
    if (place) {
        if (isShown(*place))
            return;
        showLinesBefore(*place);
        m_shownTo = *place;
    }
    // An entry the error log did not write is shown as heard, and moves no place.
    addEntry(std::move(kept));
}

bool ErrorViewerForm::inShownRun(const LogPlace& place) const
{
    if (m_shownTo.run != 0)
        return place.run == m_shownTo.run;
    // Before the first place heard: the run that went on from where the file ended at start-up.
    return place.path == m_shownTo.path && place.runStart <= m_shownTo.lineEnd;
}

bool ErrorViewerForm::isShown(const LogPlace& place) const
{
    if (inShownRun(place))
        return place.lineEnd <= m_shownTo.lineEnd;
    // A line of an earlier run was read with the rest of its file when the later run began.
    return place.run < m_shownTo.run;
}

void ErrorViewerForm::showLinesBefore(const LogPlace& place)
{
    if (inShownRun(place)) {
        addLinesFrom(place.path, m_shownTo.lineEnd, place.lineStart);
        return;
    }
    if (place.path != m_shownTo.path) {
        // The error log moved to another file: the rest of the one it left, then the new run.
        addLinesFrom(m_shownTo.path, m_shownTo.lineEnd);
        addLinesFrom(place.path, place.runStart, place.lineStart);
    } else if (place.runStart >= m_shownTo.lineEnd) {
        // The same file went on past the last line shown.
        addLinesFrom(place.path, m_shownTo.lineEnd, place.lineStart);
    } else {
        // The file was cut or made anew: what is missed begins with the run.
        addLinesFrom(place.path, place.runStart, place.lineStart);
    }
}

void ErrorViewerForm::addMissedLines()
{
    trap("mobjError_Readvised", [this] {
        // Up to the last line the error log has written: entries heard while it answers have
        // moved the last line shown on.
        const std::optional<LogPlace> last = LogPlace::fromVariant(m_error.get(QStringLiteral("LogPlace")));
        if (!last || isShown(*last))
            return;
        showLinesBefore(*last);
        addLinesFrom(last->path, last->lineStart, last->lineEnd);
        m_shownTo = *last;
    });
}

void ErrorViewerForm::addLinesFrom(const QString& path, qint64 from, qint64 to)
{
    QFile file(path);
    // A file cut shorter meanwhile holds nothing of what was missed at the old places.
    if (!file.open(QIODevice::ReadOnly) || file.size() < from || !file.seek(from))
        return;
    while (!file.atEnd() && (to < 0 || file.pos() < to)) {
        const QByteArray bytes = file.readLine();
        // A line still being written is left for its entry.
        if (!bytes.endsWith('\n'))
            return;
        const QString line = lineOf(bytes);
        if (!line.isEmpty())
            addEntry({ line.section(s_separator, 2, 2), line });
    }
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
