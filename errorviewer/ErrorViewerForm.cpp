#include "errorviewer/ErrorViewerForm.h"

#include "errorviewer/ComponentComboBox.h"
#include "errorviewer/ErrorViewerLog.h"
#include "interfaces/ConfigClient.h"
#include "interfaces/ErrorLogClient.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/LayoutMetric.h"
#include "platform/desktop/TwipsLayout.h"
#include "platform/runtime/AutomationDateTime.h"
#include "platform/runtime/DatePattern.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>

namespace qv {

namespace {

    constexpr int s_designWidth = 10800;
    constexpr int s_designHeight = 4350;
    const QString s_separator = QStringLiteral(" : ");

    // How long the entries waiting are handled in one go before the window takes its input.
    constexpr int s_handlingSliceMs = 100;

    // A line of the view that says which missed lines could not be read, and why: neighbouring
    // stretches lost for one reason make one line, which names the newest.
    QString unreadNote(const LogStretchReader::Item& item)
    {
        QString where;
        if (!item.stretch.path.isEmpty()) {
            where = QStringLiteral(" from \"%1\" (bytes %2 to %3")
                        .arg(item.stretch.path)
                        .arg(item.stretch.from)
                        .arg(item.stretch.to);
            if (item.stretchCount > 1)
                where += QStringLiteral(", and %1 stretches before them").arg(item.stretchCount - 1);
            if (item.paths.size() > 1)
                where += QStringLiteral(" in %1 files").arg(item.paths.size());
            where += u')';
        }
        return DatePattern::format(AutomationDateTime::now(), DatePattern::logLineStamp)
            % QStringLiteral(" : Application : ErrorViewer : frmErrorViewer : mobjError_NewEntry : - : ")
            % QStringLiteral("Missed lines of the log could not be read") % where % u": " % item.failure;
    }

    // Which file a stretch's lines went to: its identity, or its path where the error log did not
    // tell (another spelling of a path then counts as another file).
    QString fileKey(const LogStretch& stretch)
    {
        if (!stretch.file.isKnown())
            return u'/' + stretch.path;
        return QString::number(stretch.file.device) % u':' % QString::number(stretch.file.inode);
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

    m_nextSlice.setSingleShot(true);
    m_nextSlice.setInterval(0);
    connect(&m_nextSlice, &QTimer::timeout, this, &ErrorViewerForm::handlePending);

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
    // The entries heard from here on follow the last line written so far.
    const QString path = m_error.get(QStringLiteral("LogFilePath")).toString();
    showTo(LogPlace::fromVariant(m_error.get(QStringLiteral("LogPlace"))).value_or(LogPlace {}));
    m_entries.clear();
    // From here on entries reach the window; the start note above is never shown.
    m_events = EventConnection(
        m_error, [this](const QString& event, QVariantList& args) { onErrorEvent(event, args); },
        [this] {
            queue(ObjectHandle());
            handleInTurn();
        });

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
    m_pending.clear();
    m_nextSlice.stop();
    m_entries.clear();
    m_reader.keepFile(QString(), {});
}

void ErrorViewerForm::closeEvent(QCloseEvent* event)
{
    if (m_handlingPending) {
        // Taken inside the handling of an entry, which still uses what the unload lets go: the
        // window goes at once, and closes once the handling has returned.
        m_closeAsked = true;
        hide();
        event->ignore();
        return;
    }
    unload();
    event->accept();
    Q_EMIT closed();
}

// ---- entries and the view

bool ErrorViewerForm::matches(const QString& componant) const
{
    const QString filter = m_filterBox->currentText();
    return filter == allComponents || componant == filter;
}

void ErrorViewerForm::onErrorEvent(const QString& event, QVariantList& args)
{
    if (event != QLatin1String("NewEntry"))
        return;
    trap("mobjError_NewEntry", [&] {
        ObjectHandle entry = toHandle(args.value(0));
        if (!entry.isNull())
            queue(std::move(entry));
    });
    handleInTurn();
}

void ErrorViewerForm::queue(ObjectHandle entry)
{
    if (m_pending.size() >= size_t(maxKeptEntries)) {
        // The view could not show them all: the newest lines are read from the file at once,
        // which lets the error log let go of the entries and costs no call for each.
        m_pending.clear();
        m_pending.emplace_back();
    }
    if (!entry.isNull() || m_pending.empty() || !m_pending.back().isNull())
        m_pending.push_back(std::move(entry));
}

void ErrorViewerForm::handleInTurn()
{
    if (!m_handlingPending && !m_nextSlice.isActive())
        m_nextSlice.start();
}

void ErrorViewerForm::handlePending()
{
    if (m_handlingPending)
        return;
    m_handlingPending = true;
    const auto handled = qScopeGuard([this] {
        m_handlingPending = false;
        if (m_closeAsked)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    // A person's click, key or close is taken while an entry's calls wait.
    const AutomationBus::InputDuringWaits takingInput;
    QElapsedTimer busy;
    busy.start();
    while (!m_pending.empty() && !m_error.isNull() && !m_closeAsked) {
        if (busy.elapsed() >= s_handlingSliceMs) {
            // Entries keep coming: the window takes its input before the next ones, which wait
            // for this slice's turn also when more come meanwhile.
            m_nextSlice.start();
            return;
        }
        const ObjectHandle entry = std::move(m_pending.front());
        m_pending.pop_front();
        if (entry.isNull())
            addMissedLines();
        else
            showEntry(entry);
    }
}

void ErrorViewerForm::showEntry(const ObjectHandle& entry)
{
    trap("mobjError_NewEntry", [&] {
        try {
            const std::optional<LogPlace> place = LogPlace::fromVariant(entry.get(QStringLiteral("LogPlace")));
            if (place && isShown(*place))
                return;
            KeptEntry kept { entry.get(QStringLiteral("Componant")).toString(),
                entry.get(QStringLiteral("Text")).toString() };
            // An entry the error log did not write is shown as heard, and moves no place.
            std::vector<KeptEntry> added = place ? missedLinesTo(*place, place->lineStart) : std::vector<KeptEntry>();
            added.push_back(std::move(kept));
            if (place)
                showTo(*place);
            addEntries(std::move(added));
        } catch (const AutomationError& e) {
            // An entry that ended before it was read: the error log dropped this viewer, which
            // reads the line from the log file once it has advised again.
            if (e.number() != AutomationError::Disconnected)
                throw;
        }
    });
}

bool ErrorViewerForm::isShown(const LogPlace& place) const
{
    // Runs are numbered in the order they began, and places only grow within a run.
    return place.run < m_shownTo.run || (place.run == m_shownTo.run && place.lineEnd <= m_shownTo.lineEnd);
}

void ErrorViewerForm::showTo(const LogPlace& place)
{
    // Kept open, the file is read for the rest of its run also once its path leads elsewhere.
    if (place.run != m_shownTo.run || place.file != m_shownTo.file)
        m_reader.keepFile(place.path, place.file);
    m_shownTo = place;
}

void ErrorViewerForm::addMissedLines()
{
    trap("mobjError_Readvised", [this] {
        const std::optional<LogPlace> last = LogPlace::fromVariant(m_error.get(QStringLiteral("LogPlace")));
        if (!last || isShown(*last))
            return;
        std::vector<KeptEntry> added = missedLinesTo(*last, last->lineEnd);
        showTo(*last);
        addEntries(std::move(added));
    });
}

std::vector<ErrorViewerForm::KeptEntry> ErrorViewerForm::missedLinesTo(const LogPlace& place, qint64 to)
{
    std::vector<KeptEntry> missed;
    for (const LogStretchReader::Item& item : m_reader.lastItems(stretchesTo(place, to), maxKeptEntries)) {
        if (item.failure.isEmpty()) {
            missed.push_back({ item.line.section(s_separator, 2, 2), item.line });
        } else {
            qCWarning(lcErrorViewer).noquote() << "missed lines of" << item.stretch.path << "from" << item.stretch.from
                                               << "to" << item.stretch.to << "and" << item.stretchCount - 1
                                               << "stretches before could not be read:" << item.failure;
            missed.push_back({ component, unreadNote(item) });
        }
    }
    return missed;
}

std::vector<LogStretch> ErrorViewerForm::stretchesTo(const LogPlace& place, qint64 to) const
{
    if (place.run == m_shownTo.run)
        return { { place.path, m_shownTo.lineEnd, to, {}, place.file } };
    QList<LogPlace> runs = endedRuns(std::max(m_shownTo.run, 1), place.run - 1);
    runs.append(place);
    runs.last().lineEnd = to;

    std::vector<LogStretch> stretches;
    // Where the last run seen in each file ended: lines added by hand after it come before the
    // next run in that file.
    QHash<QString, qint64> endIn;
    qint32 next = std::max(m_shownTo.run, 1);
    for (const LogPlace& run : std::as_const(runs)) {
        if (run.run > next)
            stretches.push_back({ {}, 0, 0, QStringLiteral("the error log no longer tells where they lay"), {} });
        next = run.run + 1;
        LogStretch stretch { run.path, run.runStart, run.lineEnd, {}, run.file };
        const QString file = fileKey(stretch);
        if (run.run == m_shownTo.run)
            stretch.from = m_shownTo.lineEnd;
        else if (const auto end = endIn.constFind(file); end != endIn.constEnd() && *end <= run.runStart)
            stretch.from = *end;
        endIn.insert(file, run.lineEnd);
        stretches.push_back(std::move(stretch));
    }
    // A run that began in the same file below the end of an earlier stretch found that file cut:
    // what the stretch held is gone.
    QHash<QString, qint64> lowestLaterStart;
    for (auto stretch = stretches.rbegin(); stretch != stretches.rend(); ++stretch) {
        if (stretch->path.isEmpty())
            continue;
        const QString file = fileKey(*stretch);
        const auto later = lowestLaterStart.constFind(file);
        if (later != lowestLaterStart.constEnd() && *later < stretch->to && stretch->from < stretch->to)
            stretch->lost = QStringLiteral("the file was cut or made anew since");
        if (later == lowestLaterStart.constEnd() || *later > stretch->from)
            lowestLaterStart.insert(file, stretch->from);
    }
    return stretches;
}

QList<LogPlace> ErrorViewerForm::endedRuns(qint32 first, qint32 last) const
{
    QList<LogPlace> runs;
    if (first > last)
        return runs;
    QVariant answer;
    try {
        answer = m_error.call(QStringLiteral("LogRuns"), { first, last });
    } catch (const AutomationError& e) {
        qCWarning(lcErrorViewer) << "the error log did not tell where its runs" << first << "to" << last
                                 << "ended:" << e.what();
        return runs;
    }
    for (const QVariant& value : answer.toList()) {
        if (const std::optional<LogPlace> run = LogPlace::fromVariant(value))
            runs.append(*run);
    }
    return runs;
}

void ErrorViewerForm::addEntries(std::vector<KeptEntry> added)
{
    QStringList shown;
    for (auto kept = added.rbegin(); kept != added.rend() && shown.size() < maxKeptEntries; ++kept) {
        if (matches(kept->componant))
            shown.append(kept->line);
    }
    for (KeptEntry& kept : added)
        m_entries.push_back(std::move(kept));
    while (m_entries.size() > size_t(maxKeptEntries))
        m_entries.pop_front();
    if (shown.isEmpty())
        return;

    // The new lines go on top of the view, which keeps no more lines than entries are kept.
    QTextDocument* view = m_entriesBox->document();
    QTextCursor top(view);
    top.insertText(shown.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The lines past the kept number go, and the view ends with its empty last line.
    if (view->blockCount() > maxKeptEntries + 1) {
        QTextCursor rest(view->findBlockByNumber(maxKeptEntries));
        rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        rest.removeSelectedText();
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
