/*
 * Shows a table of text through a QStandardItemModel while callers count rows from 0, with the
 * headings, when on, as row 0. Row numbers pass through modelRow() on the way in and gridRow() on
 * the way out, so the model holds data rows only and the headings live in its horizontal header
 * data. Cell getters and setters test the address with isDataCell(), and one outside the grid is
 * ignored or gives an empty value. Widths are converted between twips and pixels at the moment of
 * the call. Column tool tips have a hash of their own, so they outlast a change of the column
 * count.
 */
#include "platform/desktop/Grid.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <cmath>

namespace qv {

namespace {

    constexpr double twipsPerInch = 1440.0;

} // namespace

Grid::Grid(QWidget* parent)
    : QTableView(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    fitRowsToFont();
    // setModel() creates the selection model, so this connection has to follow it; another
    // setModel() would bring a new selection model and leave both signals silent.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex& previous) {
            // An invalid index stands for no cell, as before the first cell is entered.
            if (previous.isValid())
                Q_EMIT currentCellLeft(gridRow(previous.row()), previous.column());
            if (current.isValid())
                Q_EMIT currentCellEntered(gridRow(current.row()), current.column());
        });
}

Grid::~Grid() = default;

void Grid::setHeadingRow(bool on)
{
    if (on == m_headingRow)
        return;
    // The count is read under the old setting and applied under the new one, so rows() stays the
    // same. With 5 rows and no headings, turning them on leaves 4 model rows: the last data row
    // goes.
    const int count = rows();
    m_headingRow = on;
    horizontalHeader()->setVisible(on);
    setRows(count);
}

bool Grid::hasHeadingRow() const
{
    return m_headingRow;
}

int Grid::modelRow(int row) const
{
    return m_headingRow ? row - 1 : row;
}

int Grid::gridRow(int modelRow) const
{
    return m_headingRow ? modelRow + 1 : modelRow;
}

bool Grid::isDataCell(int row, int column) const
{
    // With the headings on, row 0 maps to model row -1 and so fails here.
    return column >= 0 && column < columns() && modelRow(row) >= 0 && modelRow(row) < m_model->rowCount();
}

void Grid::setRows(int rows)
{
    // With the headings on, 0 rows would give -1, which is held at 0; rows() then still gives 1
    // for the heading row.
    m_model->setRowCount(std::max(0, modelRow(rows)));
}

int Grid::rows() const
{
    return gridRow(m_model->rowCount());
}

void Grid::setColumns(int columns)
{
    m_model->setColumnCount(std::max(0, columns));
    // A tip may have been set before its column existed, and a removed column takes its header
    // data with it. The model refuses a column past its end, so such tips just wait in the hash.
    for (auto tip = m_columnToolTips.cbegin(); tip != m_columnToolTips.cend(); ++tip)
        m_model->setHeaderData(tip.key(), Qt::Horizontal, tip.value(), Qt::ToolTipRole);
}

int Grid::columns() const
{
    return m_model->columnCount();
}

QString Grid::text(int row, int column) const
{
    if (m_headingRow && row == 0)
        return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (!isDataCell(row, column))
        return {};
    return m_model->index(modelRow(row), column).data().toString();
}

void Grid::setText(int row, int column, const QString& text)
{
    if (m_headingRow && row == 0) {
        if (column >= 0 && column < columns())
            m_model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
        return;
    }
    if (isDataCell(row, column))
        m_model->setData(m_model->index(modelRow(row), column), text, Qt::DisplayRole);
}

void Grid::clearTexts()
{
    for (int column = 0; column < columns(); ++column) {
        if (m_headingRow)
            m_model->setHeaderData(column, Qt::Horizontal, QString(), Qt::DisplayRole);
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_model->setData(m_model->index(row, column), QString(), Qt::DisplayRole);
    }
}

void Grid::setCellAlignment(int row, int column, Qt::Alignment alignment)
{
    if (isDataCell(row, column))
        m_model->setData(m_model->index(modelRow(row), column), int(alignment), Qt::TextAlignmentRole);
}

Qt::Alignment Grid::cellAlignment(int row, int column) const
{
    if (!isDataCell(row, column))
        return {};
    const QVariant alignment = m_model->index(modelRow(row), column).data(Qt::TextAlignmentRole);
    return alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void Grid::setColumnAlignment(int column, Qt::Alignment alignment)
{
    // The alignment is stored cell by cell, so rows added later do not take it on.
    for (int row = 0; row < m_model->rowCount(); ++row)
        setCellAlignment(gridRow(row), column, alignment);
}

double Grid::twipsPerPixel() const
{
    // At 96 dots per inch a pixel is 15 twips.
    return twipsPerInch / logicalDpiX();
}

void Grid::setColumnWidthTwips(int column, int twips)
{
    // Widths land on whole pixels, so a width may read back changed: at 96 dots per inch 1000
    // twips become 67 pixels, which read back as 1005.
    setColumnWidth(column, int(std::lround(std::max(0, twips) / twipsPerPixel())));
}

int Grid::columnWidthTwips(int column) const
{
    return int(std::lround(columnWidth(column) * twipsPerPixel()));
}

int Grid::widthTwips() const
{
    return int(std::lround(width() * twipsPerPixel()));
}

int Grid::toTwipsCeil(int pixels) const
{
    // Rounding up keeps a fitted width from falling short. At 100 dots per inch 33 pixels are
    // 475.2 twips, given as 476, and setColumnWidthTwips() turns these back into 33 pixels.
    return int(std::ceil(pixels * twipsPerPixel()));
}

int Grid::innerWidthTwips() const
{
    int pixels = width() - 2 * frameWidth();
    const int headingHeight = m_headingRow ? horizontalHeader()->sizeHint().height() : 0;
    // The need for a scroll bar is worked out from the row heights, not read from the bar's
    // present visibility, so the result does not depend on the view having been laid out.
    const bool rowsOverflow = verticalHeader()->length() > height() - 2 * frameWidth() - headingHeight;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
        || (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && rowsOverflow))
        pixels -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return int(std::lround(std::max(0, pixels) * twipsPerPixel()));
}

int Grid::fittingWidthTwips(int column, const QStringList& texts) const
{
    // A cell is as wide as its column less the grid line; the style adds the text's margins.
    const int gridLine = showGrid() ? 1 : 0;
    int pixels = m_headingRow && column >= 0 && column < columns() ? horizontalHeader()->sectionSizeHint(column) : 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Without HasDisplay the style leaves the text out of the size it works out.
    option.features |= QStyleOptionViewItem::HasDisplay;
    for (const QString& text : texts) {
        option.text = text;
        const QSize cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
        pixels = std::max(pixels, cell.width() + gridLine);
    }
    return toTwipsCeil(pixels);
}

void Grid::fitRowsToFont()
{
    // One line of text and the grid line under it: top, centre and bottom alignments meet.
    const int height = fontMetrics().height() + (showGrid() ? 1 : 0);
    // The header keeps its default size at or above its minimum, so the minimum has to be set
    // first.
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void Grid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRowsToFont();
}

bool Grid::setCurrentCell(int row, int column)
{
    if (!isDataCell(row, column))
        return false;
    // Both current-cell signals are emitted before this call returns; none is emitted when the
    // cell is current already.
    setCurrentIndex(m_model->index(modelRow(row), column));
    return true;
}

int Grid::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? gridRow(current.row()) : -1;
}

int Grid::currentColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : -1;
}

QRect Grid::cellRect(int row, int column) const
{
    if (m_headingRow && row == 0 && column >= 0 && column < columns()) {
        const QHeaderView* header = horizontalHeader();
        // sectionViewportPosition() already allows for sideways scrolling, so only the header's
        // place within the grid is added.
        return QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height())
            .translated(header->mapTo(this, QPoint(0, 0)));
    }
    if (!isDataCell(row, column))
        return {};
    const QRect rect = visualRect(m_model->index(modelRow(row), column));
    // A cell partly in view passes this test and gives its whole rectangle, which may reach past
    // the viewport.
    if (!viewport()->rect().intersects(rect))
        return {};
    return rect.translated(viewport()->mapTo(this, QPoint(0, 0)));
}

int Grid::columnAt(const QPoint& point) const
{
    // Only x is used, so a point over the headings finds its column too.
    const QPoint inViewport = viewport()->mapFrom(this, point);
    return QTableView::columnAt(inViewport.x());
}

void Grid::setColumnToolTip(int column, const QString& text)
{
    // The hash serves the cells through viewportEvent(); the copy in the model's header data
    // serves the heading.
    m_columnToolTips.insert(column, text);
    if (column < columns())
        m_model->setHeaderData(column, Qt::Horizontal, text, Qt::ToolTipRole);
}

QString Grid::columnToolTip(int column) const
{
    return m_columnToolTips.value(column);
}

bool Grid::viewportEvent(QEvent* event)
{
    // The tool tip follows the column under the pointer, whatever the row.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // A column without an entry, or -1 beside the columns, gives empty text, which hides the
        // tip of the column the pointer came from.
        const QString tip = m_columnToolTips.value(QTableView::columnAt(help->pos().x()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

} // namespace qv
