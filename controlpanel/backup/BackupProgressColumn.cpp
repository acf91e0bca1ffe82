/*
 * Writes the state of a copy run into one grid column, finding a file's rows through a list kept
 * in row order. setFiles has to come first, since the events look up their rows in that list.
 * fileStarted picks the row to follow, progress rewrites it, and fileEnded or failed stops the
 * following, after which progress reports are ignored.
 */
#include "controlpanel/backup/BackupProgressColumn.h"

#include "controlpanel/shell/PanelUtils.h"
#include "platform/desktop/Grid.h"

#include <cmath>

namespace qv {

BackupProgressColumn::BackupProgressColumn(Grid* grid, int column)
    : m_grid(grid)
    , m_column(column)
{
}

void BackupProgressColumn::setFiles(const QStringList& files)
{
    m_files = files;
    m_copyRow = 0;
    m_copySize = 0;
}

QList<int> BackupProgressColumn::rowsOf(const QString& file) const
{
    QList<int> rows;
    for (int row = 1; row <= m_files.size(); ++row) {
        if (m_files.at(row - 1) == file)
            rows.append(row);
    }
    return rows;
}

QString BackupProgressColumn::text(int row) const
{
    return m_grid ? m_grid->text(row, m_column) : QString();
}

void BackupProgressColumn::setText(int row, const QString& text)
{
    if (m_grid && row > 0 && row < m_grid->rows())
        m_grid->setText(row, m_column, text);
}

void BackupProgressColumn::fileStarted(const QString& file, qint64 size)
{
    for (const int row : rowsOf(file)) {
        setText(row, startedText);
        m_copyRow = row;
        m_copySize = size;
    }
    // With -1 and an invalid timer, the first percentage of a new file is written at once, even
    // 0%.
    m_shownPercent = -1;
    m_shown.invalidate();
}

void BackupProgressColumn::progress(const QString& copied)
{
    if (m_copyRow <= 0)
        return;
    const qint64 bytes = copied.toLongLong();
    if (m_copySize <= 0) {
        setText(m_copyRow, PanelUtils::DisplayFileSizeText(bytes));
        return;
    }
    // Rounds to the nearest whole number, so 995 of 1000 bytes (99.5) already shows 100%.
    const int percent = int(std::lround(double(bytes) * 100.0 / double(m_copySize)));
    if (percent == m_shownPercent)
        return;
    // A skipped report leaves m_shownPercent alone, so a later one with the same percentage can
    // still be written.
    if (percent < 100 && m_shown.isValid() && m_shown.elapsed() < repaintMsecs)
        return;
    m_shownPercent = percent;
    m_shown.start();
    setText(m_copyRow, QString::number(percent) + QLatin1Char('%'));
}

QList<int> BackupProgressColumn::fileEnded(const QString& file, const QString& text)
{
    m_copyRow = 0;
    const QList<int> rows = rowsOf(file);
    for (const int row : rows)
        setText(row, text);
    return rows;
}

QString BackupProgressColumn::failed(const QString& description)
{
    // Kept before the reset below, because the file is looked up from it afterwards.
    const int row = m_copyRow;
    setText(row, description);
    m_copyRow = 0;
    m_copySize = 0;
    return row > 0 && row <= m_files.size() ? m_files.at(row - 1) : QString();
}

} // namespace qv
