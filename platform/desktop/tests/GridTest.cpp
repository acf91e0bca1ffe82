/*
 * Checks a table widget whose row numbers count the heading: with headings on, grid row r is row r
 * - 1 of the Qt model beneath it. The fixture fills and shows a small grid, and the tests then
 * drive it by its own methods and read the outcome back from the same class or from Qt's model,
 * header, viewport and scroll bars. Column widths go in and out in twips, 1440 to the inch, while
 * Qt answers in pixels. The geometry, click and tool tip tests rely on the window being exposed
 * first.
 */
#include "platform/desktop/Grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using qv::Grid;

namespace {

// A grid of three columns with the heading row and two data rows.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_grid.resize(600, 300);
        m_grid.setHeadingRow(true);
        m_grid.setColumns(3);
        m_grid.setRows(3);
        m_grid.setText(0, 0, QStringLiteral("#"));
        m_grid.setText(0, 1, QStringLiteral("Folder"));
        m_grid.setText(0, 2, QStringLiteral("Agent"));
        m_grid.setText(1, 2, QStringLiteral("None"));
        m_grid.setText(2, 2, QStringLiteral("Mail"));
        m_grid.show();
        // Cell rectangles and scroll bar ranges mean little before the window is laid out. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_grid));
    }

    Grid m_grid;
};

} // namespace

TEST_F(GridTest, HeadingRowIsRowZeroAndShowsAsTheHeader)
{
    EXPECT_EQ(m_grid.rows(), 3);
    EXPECT_EQ(m_grid.model()->rowCount(), 2);
    EXPECT_EQ(m_grid.text(0, 1), QStringLiteral("Folder"));
    // The header's caption for section 1 is the text of grid cell (0, 1), so a heading is set like
    // any other cell.
    EXPECT_EQ(m_grid.horizontalHeader()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Folder"));
    EXPECT_TRUE(m_grid.horizontalHeader()->isVisible());
    EXPECT_EQ(m_grid.text(2, 2), QStringLiteral("Mail"));
}

TEST_F(GridTest, WithoutHeadingsRowZeroIsTheFirstLine)
{
    // A grid of its own, left with the heading setting it starts with.
    Grid grid;
    grid.setColumns(2);
    grid.setRows(2);
    grid.setText(0, 0, QStringLiteral("Name"));
    grid.setText(1, 1, QStringLiteral("Value"));
    EXPECT_EQ(grid.model()->rowCount(), 2);
    // This grid is never shown, so isVisible() would be false in any case; isHidden() tells that
    // the header itself was switched off.
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_EQ(grid.text(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("Value"));
    // Row 0 may become current here, which it may not when it holds the headings.
    EXPECT_TRUE(grid.setCurrentCell(0, 0));
}

TEST_F(GridTest, CellsOutsideTheGridAreIgnored)
{
    // Valid rows and columns are 0 to 2, so 3 is the first index past either end and -1 the last
    // before the start.
    m_grid.setText(3, 0, QStringLiteral("x"));
    m_grid.setText(1, 3, QStringLiteral("x"));
    m_grid.setText(-1, 0, QStringLiteral("x"));
    EXPECT_EQ(m_grid.text(3, 0), QString());
    EXPECT_EQ(m_grid.text(1, 3), QString());
    EXPECT_FALSE(m_grid.setCurrentCell(3, 0));
    EXPECT_TRUE(m_grid.cellRect(3, 0).isEmpty());
}

TEST_F(GridTest, RowCountsAndTextsSurviveClearing)
{
    m_grid.clearTexts();
    EXPECT_EQ(m_grid.rows(), 3);
    // Clearing blanks the headings as well as the data cells, but keeps the size of the grid.
    EXPECT_EQ(m_grid.text(0, 1), QString());
    EXPECT_EQ(m_grid.text(2, 2), QString());
    // With the heading row on, a grid has at least that row.
    m_grid.setRows(1);
    EXPECT_EQ(m_grid.rows(), 1);
    // The one row left is the heading, which the model does not count: 1 - 1 = 0.
    EXPECT_EQ(m_grid.model()->rowCount(), 0);
}

TEST_F(GridTest, ColumnWidthsAreTwips)
{
    // At 96 dots per inch a pixel is 15 twips, so the 4800 twips below make a column of 320
    // pixels.
    const double pixelsPerTwip = m_grid.logicalDpiX() / 1440.0;
    m_grid.setColumnWidthTwips(1, 4800);
    EXPECT_EQ(m_grid.columnWidth(1), qRound(4800 * pixelsPerTwip));
    // The column is a whole number of pixels wide, so the width read back may miss the one that
    // was set; the tolerance is one pixel in twips.
    EXPECT_NEAR(m_grid.columnWidthTwips(1), 4800, 1440.0 / m_grid.logicalDpiX());
    // The 600 is the pixel width the fixture gave the whole grid, 9000 twips at 96 dots per inch.
    EXPECT_NEAR(m_grid.widthTwips(), 600 / pixelsPerTwip, 1.0 / pixelsPerTwip);
}

TEST_F(GridTest, CurrentCellReportsLeavingThenEntering)
{
    // Both signals write to one list, which shows their order relative to each other; two separate
    // spies would not.
    QStringList order;
    QObject::connect(&m_grid, &Grid::currentCellLeft, &m_grid,
        [&](int r, int c) { order << QStringLiteral("leave %1,%2").arg(r).arg(c); });
    QObject::connect(&m_grid, &Grid::currentCellEntered, &m_grid,
        [&](int r, int c) { order << QStringLiteral("enter %1,%2").arg(r).arg(c); });

    ASSERT_TRUE(m_grid.setCurrentCell(1, 2));
    EXPECT_EQ(m_grid.currentRow(), 1);
    EXPECT_EQ(m_grid.currentColumn(), 2);
    // Only the last report is compared, so it does not matter whether a cell was current before
    // this call.
    EXPECT_EQ(order.last(), QStringLiteral("enter 1,2"));
    order.clear();
    // A click moves the current cell as setting it does.
    QTest::mouseClick(
        m_grid.viewport(), Qt::LeftButton, {}, m_grid.viewport()->mapFrom(&m_grid, m_grid.cellRect(2, 0).center()));
    // The click is mapped into the viewport first, since cellRect() answers in the grid's
    // coordinates and the mouse event goes to the viewport.
    EXPECT_EQ(order, QStringList({ "leave 1,2", "enter 2,0" }));
    // The heading row is never current.
    EXPECT_FALSE(m_grid.setCurrentCell(0, 1));
    // The refused move leaves the current cell where the click had put it.
    EXPECT_EQ(m_grid.currentRow(), 2);
}

TEST_F(GridTest, CellRectangleLiesOverTheCellInGridCoordinates)
{
    // The three widths add up to 8000 twips, less than the 9000 of a 600 pixel grid at 96 dots per
    // inch, so the last column is in view without scrolling.
    m_grid.setColumnWidthTwips(0, 800);
    m_grid.setColumnWidthTwips(1, 4800);
    m_grid.setColumnWidthTwips(2, 2400);
    const QRect agent = m_grid.cellRect(2, 2);
    ASSERT_FALSE(agent.isEmpty());
    // The cell's own area, inside its grid lines.
    EXPECT_NEAR(agent.width(), m_grid.columnWidth(2), 1);
    EXPECT_NEAR(agent.height(), m_grid.rowHeight(1), 1);
    // The cell under the rectangle's centre is the cell itself.
    const QPoint inViewport = m_grid.viewport()->mapFrom(&m_grid, agent.center());
    // indexAt() wants viewport coordinates and gives a model index, so grid row 2 comes back as
    // row 1.
    const QModelIndex hit = m_grid.indexAt(inViewport);
    EXPECT_EQ(hit.row(), 1);
    EXPECT_EQ(hit.column(), 2);
    // Data rows start under the heading.
    EXPECT_GE(m_grid.cellRect(1, 0).top(), m_grid.cellRect(0, 0).bottom());
    // columnAt() takes a point in the grid's own coordinates, so the centre goes in unmapped.
    EXPECT_EQ(m_grid.columnAt(agent.center()), 2);
}

TEST_F(GridTest, ToolTipFollowsTheColumnOnEveryRow)
{
    m_grid.setColumnToolTip(1, QStringLiteral("Folder to import"));
    m_grid.setColumnToolTip(2, QStringLiteral("Agent that imports it"));
    EXPECT_EQ(m_grid.columnToolTip(2), QStringLiteral("Agent that imports it"));
    // Qt's header takes its tool tips from this role, so the heading shows the same text as the
    // cells below it.
    EXPECT_EQ(
        m_grid.model()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Folder to import"));

    const QPoint cell = m_grid.viewport()->mapFrom(&m_grid, m_grid.cellRect(2, 2).center());
    // The event is sent by hand instead of waiting for the mouse to rest. It points at a cell of
    // row 2, though the text was set for the column alone.
    QHelpEvent help(QEvent::ToolTip, cell, m_grid.viewport()->mapToGlobal(cell));
    QCoreApplication::sendEvent(m_grid.viewport(), &help);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Agent that imports it"));
    // The tool tip belongs to the whole application and would otherwise stay up into the next
    // test.
    QToolTip::hideText();
}

TEST_F(GridTest, AlignmentOfACellAndOfAColumn)
{
    m_grid.setCellAlignment(1, 1, Qt::AlignLeft | Qt::AlignBottom);
    EXPECT_EQ(m_grid.cellAlignment(1, 1), Qt::AlignLeft | Qt::AlignBottom);
    m_grid.setColumnAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    // Set once for the column, the alignment is read back from one of its data cells.
    EXPECT_EQ(m_grid.cellAlignment(2, 0), Qt::AlignLeft | Qt::AlignVCenter);
}

// A row is one line of the font high above its grid line, so that a bottom-aligned text stands on
// the line of a centred one; a column as wide as fittingWidthTwips() shows its heading and texts
// whole; columns that share innerWidthTwips() show without scrolling sideways, with or without a
// vertical scroll bar.
TEST_F(GridTest, RowsHoldOneLineAndColumnsFitTheirTextsAndTheGrid)
{
    const QFontMetrics metrics = m_grid.fontMetrics();
    EXPECT_EQ(m_grid.rowHeight(0), metrics.height() + 1);
    const QRect cell = m_grid.cellRect(1, 1);
    const QSize line(1, metrics.height());
    // Equal tops mean that the row has no height to spare. In a cell 4 pixels higher than the
    // line, the bottom-aligned text would stand 2 pixels below the centred one.
    EXPECT_EQ(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignBottom, line, cell).top(),
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignVCenter, line, cell).top());

    const QString date = QStringLiteral("Wednesday, 30 September 2026 22:58:58");
    m_grid.setColumnWidthTwips(1, m_grid.fittingWidthTwips(1, { date, QStringLiteral("x") }));
    const int margin = m_grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_grid) + 1;
    // The margin on both sides of the text and one pixel for the grid line come off the column
    // before the text is measured against the rest.
    EXPECT_GE(m_grid.columnWidth(1) - 1 - 2 * margin, metrics.horizontalAdvance(date));
    m_grid.setText(0, 2, QStringLiteral("A heading wider than its cells"));
    // With a one-letter text the heading decides the width. The slack of one pixel allows for
    // rounding between twips and pixels.
    EXPECT_GE(m_grid.fittingWidthTwips(2, { QStringLiteral("x") }) * m_grid.logicalDpiX() / 1440,
        m_grid.horizontalHeader()->sectionSizeHint(2) - 1);

    // Three rows fit into the height of 300 pixels, while 60 need the vertical scroll bar.
    for (const int rows : { 3, 60 }) {
        m_grid.setRows(rows);
        // Read again for each row count, because a vertical bar takes room from the columns.
        const int inner = m_grid.innerWidthTwips();
        m_grid.setColumnWidthTwips(0, inner / 4);
        m_grid.setColumnWidthTwips(1, inner / 4);
        // The last column takes what the division drops: 9003 gives 2250, 2250 and 4503, which add
        // up to 9003 again.
        m_grid.setColumnWidthTwips(2, inner - 2 * (inner / 4));
        // Qt may update the scroll bars only once events are processed, so the outcome is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return m_grid.verticalScrollBar()->isVisible() == (rows > 3) && m_grid.horizontalScrollBar()->maximum() == 0;
        })) << rows << " rows";
    }
}
