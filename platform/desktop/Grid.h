#pragma once

#include <QHash>
#include <QStringList>
#include <QTableView>

class QStandardItemModel;

namespace qv {

// A grid of text cells addressed by row and column from 0. With the heading row on, row 0 holds
// the column headings: it shows as a fixed header and can never be the current cell. Column
// widths are in twips (1440 to the logical inch). A row is one line of the grid's font high, so that
// a cell's text sits on the same line whatever its vertical alignment. The current cell reports
// entering and leaving, its rectangle lets a caller lay a button over it, and each column can have
// a tool tip that shows wherever the pointer rests in that column, its heading included.
class Grid : public QTableView
{
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);
    ~Grid() override;

    void setHeadingRow(bool on);
    bool hasHeadingRow() const;

    // Row and column counts; with the heading row on, rows() counts it.
    void setRows(int rows);
    int rows() const;
    void setColumns(int columns);
    int columns() const;

    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    // Empties every cell, headings included; the counts stay.
    void clearTexts();
    void setCellAlignment(int row, int column, Qt::Alignment alignment);
    Qt::Alignment cellAlignment(int row, int column) const;
    void setColumnAlignment(int column, Qt::Alignment alignment);

    void setColumnWidthTwips(int column, int twips);
    int columnWidthTwips(int column) const;
    // The grid's own width in twips.
    int widthTwips() const;
    // The width in twips that the columns can fill without scrolling sideways: the grid's width
    // inside its frame, less the vertical scroll bar when the rows are more than the grid shows.
    int innerWidthTwips() const;
    // The least width in twips at which the column shows its heading and each of the texts whole
    // in a cell, by the grid's font and style.
    int fittingWidthTwips(int column, const QStringList& texts) const;

    // The current cell; -1 for both when there is none. setCurrentCell() gives false for a cell
    // outside the grid or in the heading row.
    bool setCurrentCell(int row, int column);
    int currentRow() const;
    int currentColumn() const;

    // A cell's rectangle in the grid's own coordinates (add the grid's position for its parent's);
    // empty for a cell outside the grid or scrolled out of view.
    QRect cellRect(int row, int column) const;
    // The column under a point in the grid's coordinates; -1 outside every column.
    int columnAt(const QPoint& point) const;

    void setColumnToolTip(int column, const QString& text);
    QString columnToolTip(int column) const;

Q_SIGNALS:
    // The current cell changed: first the cell left (when there was one), then the one entered.
    void currentCellLeft(int row, int column);
    void currentCellEntered(int row, int column);

protected:
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int modelRow(int row) const;
    int gridRow(int modelRow) const;
    bool isDataCell(int row, int column) const;
    double twipsPerPixel() const;
    int toTwipsCeil(int pixels) const;
    void fitRowsToFont();

    QStandardItemModel* m_model;
    bool m_headingRow = false;
    QHash<int, QString> m_columnToolTips;
};

} // namespace qv
