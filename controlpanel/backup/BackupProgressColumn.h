#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace qv {

class Grid;

// The backup manager's Progress column as a copy run writes it: each data row r (from 1) stands
// for the store file files[r - 1], and a file's events go to the rows of that file. The share of
// the file being copied shows as a whole percentage (which the column draws as a bar), rewritten
// only when it changes and at most every 40 ms until it reaches 100%, so that a long copy costs
// the window a few dozen repaints a second at most. A file whose size reads 0 shows the bytes
// copied instead.
class BackupProgressColumn
{
public:
    static constexpr int repaintMsecs = 40;
    // What a file's rows read when its copy starts, when it ends and when it is cancelled.
    static inline const QString startedText = QStringLiteral("Started");
    static inline const QString completeText = QStringLiteral("Complete");
    static inline const QString cancelledText = QStringLiteral("Cancelled");

    BackupProgressColumn(Grid* grid, int column);

    // The rows' files; the column's texts are left as they are.
    void setFiles(const QStringList& files);
    const QStringList& files() const { return m_files; }
    QList<int> rowsOf(const QString& file) const;
    QString text(int row) const;
    // Writes a row's cell; nothing for row 0 (the headings) or a row outside the grid.
    void setText(int row, const QString& text);

    // The file's rows read "Started"; the last of them follows the copy, whose size is given.
    void fileStarted(const QString& file, qint64 size);
    // Bytes copied so far of the file being copied, as the copy reports them (decimal text).
    void progress(const QString& copied);
    // The file's rows read the text ("Complete", "Cancelled"); no row follows the copy any more.
    // Answers the rows written.
    QList<int> fileEnded(const QString& file, const QString& text);
    // The row following the copy reads the failure; answers that row's file (empty when no row
    // followed the copy).
    QString failed(const QString& description);

private:
    QPointer<Grid> m_grid;
    int m_column;
    QStringList m_files;
    int m_copyRow = 0;
    qint64 m_copySize = 0;
    int m_shownPercent = -1;
    QElapsedTimer m_shown;
};

} // namespace qv
