// The grid view of the result list's list and icon modes, on its own on a
// plain model: where each row's cell lies, which row a point hits, how the
// keys move the current row, and how the rows flow in each mode.
#include "platform/widgets/GridListView.h"

#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::GridListView;

constexpr auto kList = QListView::TopToBottom; // list mode: columns, scrolls sideways
constexpr auto kIcon = QListView::LeftToRight; // icon mode: lines, scrolls down

// A list cell of 100 × 20 in a 300 × 100 view: five rows a column, three
// columns in sight.
constexpr QSize kListCell(100, 20);
constexpr QSize kListArea(300, 100);
// An icon cell of 80 × 60 in a 250 × 200 view: three cells a line (the
// fourth does not fit whole), three lines in sight.
constexpr QSize kIconCell(80, 60);
// Neither side is a whole number of cells: 250 leaves 10 px after three cells, and 200 leaves 20
// px after three lines. Cases can thus tell whole cells from part cells, and a page of keys counts
// whole lines only.
constexpr QSize kIconArea(250, 200);

// What an item covers of its cell: a gap of half the padding stays on its
// right and below it.
constexpr int kGap = GridListView::kCellPadding / 2;

// Filled by braces in this order. An empty pair of braces for the cell makes a default QSize,
// which is invalid, and so leaves the view to its own cell size.
struct Layout {
    QListView::Flow flow;
    QSize cell; // invalid: no grid set
    QSize area; // the viewport
    int rows;
};

// The view on `rows` rows named "0", "1", ..., with no frame and no scroll
// bars, so that its viewport is the size asked for.
class Grid {
public:
    // A failed check in here is recorded but does not stop the test, since gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    explicit Grid(const Layout& layout) {
        QStringList names;
        for (int row = 0; row < layout.rows; ++row)
            names.append(QString::number(row));
        model_.setStringList(names);
        // A frame or a visible scroll bar would take pixels from the viewport, and with them the
        // number of cells that fit. The hidden bars still keep their range and value, which the
        // tests read and set.
        view_.setFrameShape(QFrame::NoFrame);
        view_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view_.setFlow(layout.flow);
        // Skipped for an invalid size, so that the cases without a grid see the cell size the view
        // picks by itself.
        if (layout.cell.isValid()) view_.setGridSize(layout.cell);
        view_.setModel(&model_);
        view_.resize(layout.area);
        view_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view_));
        // The delayed layout the mode and the grid asked for.
        QCoreApplication::processEvents();
        // The expected rows and rectangles are worked out from this size, so a window that came up
        // larger or smaller shows here rather than only as puzzling wrong rows later.
        EXPECT_EQ(view_.viewport()->size(), layout.area);
    }

    GridListView& View() { return view_; }
    // A row the model does not have gives an invalid index, for which the view has no rectangle.
    QModelIndex Index(int row) const { return model_.index(row, 0); }
    // Takes viewport coordinates, so the row at a given point changes as the view scrolls. A miss
    // becomes -1, to compare with the tables' plain numbers.
    int RowAt(QPoint point) const {
        const QModelIndex index = view_.indexAt(point);
        return index.isValid() ? index.row() : -1;
    }

private:
    // Declared before the view so that it is destroyed after it: the view holds a plain pointer to
    // this model.
    QStringListModel model_;
    GridListView view_;
};

TEST(GridListView, APointHitsTheRowWhoseItemItIsOn) {
    struct Case {
        const char* what;
        Layout layout;
        QPoint point;
        int row; // -1: none
    };
    const Layout list{kList, kListCell, kListArea, 12};
    const Layout icon{kIcon, kIconCell, kIconArea, 20};
    const std::vector<Case> cases = {
        {"list: the first cell's corner", list, {0, 0}, 0},
        {"list: down the first column", list, {5, 25}, 1},
        {"list: its last cell", list, {5, 85}, 4},
        {"list: the next column starts again at the top", list, {105, 5}, 5},
        {"list: the last row", list, {205, 25}, 11},
        {"list: a cell with no row", list, {205, 45}, -1},
        {"list: the gap right of an item", list, {kListCell.width() - kGap, 5}, -1},
        {"list: the gap below an item", list, {5, kListCell.height() - kGap}, -1},
        {"list: the item's last pixel", list, {kListCell.width() - kGap - 1, 5}, 0},
        {"list: below the last cell of a column", list, {5, 100}, -1},
        {"list: left of the view", list, {-1, 5}, -1},
        {"icon: the first cell", icon, {5, 5}, 0},
        {"icon: along the first line", icon, {85, 5}, 1},
        {"icon: the line's last cell", icon, {165, 5}, 2},
        {"icon: the part-cell at the end of a line", icon, {245, 5}, -1},
        {"icon: the next line starts again at the left", icon, {5, 65}, 3},
        {"icon: inside the grid", icon, {85, 125}, 7},
        {"icon: the gap right of an item", icon, {kIconCell.width() - kGap, 5}, -1},
        {"icon: above the view", icon, {5, -1}, -1},
        {"icon: no cell from row 20 on", icon, {165, 365}, -1},
        {"no grid: cells of one list column and a line", {kList, {}, kListArea, 12}, {5, 25}, 1},
        {"no grid: the second column", {kList, {}, kListArea, 12}, {155, 5}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid(c.layout);
        EXPECT_EQ(grid.RowAt(c.point), c.row);
    }
}

TEST(GridListView, ARowsRectangleIsItsItemInItsCellLessTheScrolledPart) {
    struct Case {
        const char* what;
        Layout layout;
        QPoint scrolled; // the scroll bars' values
        int row;
        QRect rect;
    };
    const QSize listItem = kListCell - QSize(kGap, kGap);
    const QSize iconItem = kIconCell - QSize(kGap, kGap);
    // Enough rows to scroll as far as the cases ask: 40 rows make 8 columns, 800 px in a 300 px
    // view, so up to 500; the 30 icon rows make 10 lines, 600 px in a 200 px view, so up to 400.
    const Layout list{kList, kListCell, kListArea, 40};
    const Layout icon{kIcon, kIconCell, kIconArea, 30};
    // A rectangle is the cell's place less the scroll values. Row 7 lies at (100, 40), so
    // scrolling by 100 moves it to (0, 40); icon row 4 lies at (80, 60), and scrolling by 90 puts
    // its top at -30.
    const std::vector<Case> cases = {
        {"list: the first row", list, {}, 0, {{0, 0}, listItem}},
        {"list: the last of the first column", list, {}, 4, {{0, 80}, listItem}},
        {"list: second column, third line", list, {}, 7, {{100, 40}, listItem}},
        {"list: out of sight to the right", list, {}, 39, {{700, 80}, listItem}},
        {"list: scrolled one column on", list, {100, 0}, 7, {{0, 40}, listItem}},
        {"list: scrolled past it", list, {250, 0}, 0, {{-250, 0}, listItem}},
        {"icon: the first row", icon, {}, 0, {{0, 0}, iconItem}},
        {"icon: second line, second cell", icon, {}, 4, {{80, 60}, iconItem}},
        {"icon: the last row", icon, {}, 29, {{160, 540}, iconItem}},
        {"icon: scrolled one line down", icon, {0, 60}, 3, {{0, 0}, iconItem}},
        {"icon: scrolled part of a line", icon, {0, 90}, 4, {{80, -30}, iconItem}},
        {"no grid: a list column's width and a line's height",
         {kList, {}, kListArea, 30},
         {},
         5,
         {{150, 0},
          QSize(GridListView::kListCellWidth, GridListView::kMinimumCellHeight) -
              QSize(kGap, kGap)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid(c.layout);
        grid.View().horizontalScrollBar()->setValue(c.scrolled.x());
        grid.View().verticalScrollBar()->setValue(c.scrolled.y());
        // A scroll bar clamps a value outside its range, so this makes sure the view really stands
        // where the case says before any rectangle is compared.
        ASSERT_EQ(QPoint(grid.View().horizontalOffset(), grid.View().verticalOffset()), c.scrolled);
        // The rectangle is not cut to the viewport. Rows out of sight keep a full one, with a
        // negative or far corner, and a hit test at that corner still finds the row.
        EXPECT_EQ(grid.View().visualRect(grid.Index(c.row)), c.rect);
        // And the rectangle's corner hits the row back.
        EXPECT_EQ(grid.RowAt(c.rect.topLeft()), c.row);
    }
}

TEST(GridListView, InvalidOrForeignIndexesHaveNoRectangle) {
    Grid grid({kList, kListCell, kListArea, 12});
    EXPECT_TRUE(grid.View().visualRect(QModelIndex()).isEmpty());
    // Its row 0 exists in the grid's model too, so the row number alone would give a rectangle;
    // only comparing the models tells the index apart.
    QStringListModel other(QStringList{QStringLiteral("a")});
    EXPECT_TRUE(grid.View().visualRect(other.index(0, 0)).isEmpty());
}

TEST(GridListView, KeysMoveTheCurrentRowAlongTheGridAndStopAtItsEnds) {
    struct Case {
        const char* what;
        Layout layout;
        int from; // -1: no current row
        Qt::Key key;
        int to;
    };
    // List: five rows a column, a page is three columns (15 rows).
    const Layout list{kList, kListCell, kListArea, 40};
    // Icon: three cells a line, a page is three lines (9 rows).
    const Layout icon{kIcon, kIconCell, kIconArea, 20};
    // A key adds or takes away a step and the result is held between the first and the last row.
    // List Left from 3 gives 3 - 5 = -2, so 0; Page Down from 30 gives 45, so 39; icon Down from
    // 17 gives 20, so 19. With no current row there is nothing to step from, and even End takes
    // row 0.
    const std::vector<Case> cases = {
        {"list: Down goes down the column", list, 6, Qt::Key_Down, 7},
        {"list: Down at a column's foot goes on to the next", list, 4, Qt::Key_Down, 5},
        {"list: Up goes up the column", list, 6, Qt::Key_Up, 5},
        {"list: Up on the first row stays", list, 0, Qt::Key_Up, 0},
        {"list: Right goes to the next column", list, 6, Qt::Key_Right, 11},
        {"list: Left goes to the column before", list, 6, Qt::Key_Left, 1},
        {"list: Left in the first column goes to the first row", list, 3, Qt::Key_Left, 0},
        {"list: Right in the last column goes to the last row", list, 37, Qt::Key_Right, 39},
        {"list: Page Down goes a page of columns on", list, 2, Qt::Key_PageDown, 17},
        {"list: Page Down near the end goes to the last row", list, 30, Qt::Key_PageDown, 39},
        {"list: Page Up goes a page of columns back", list, 20, Qt::Key_PageUp, 5},
        {"list: Page Up near the start goes to the first row", list, 10, Qt::Key_PageUp, 0},
        {"list: Home", list, 23, Qt::Key_Home, 0},
        {"list: End", list, 23, Qt::Key_End, 39},
        {"list: no current row: Down takes the first", list, -1, Qt::Key_Down, 0},
        {"list: no current row: End takes the first", list, -1, Qt::Key_End, 0},
        {"icon: Down goes to the next line", icon, 4, Qt::Key_Down, 7},
        {"icon: Down on the last line stays at the last row", icon, 17, Qt::Key_Down, 19},
        {"icon: Up goes to the line before", icon, 4, Qt::Key_Up, 1},
        {"icon: Up on the first line goes to the first row", icon, 2, Qt::Key_Up, 0},
        {"icon: Right goes along the line", icon, 4, Qt::Key_Right, 5},
        {"icon: Right at a line's end goes on to the next", icon, 5, Qt::Key_Right, 6},
        {"icon: Left goes back along the line", icon, 4, Qt::Key_Left, 3},
        {"icon: Page Down goes a page of lines down", icon, 4, Qt::Key_PageDown, 13},
        {"icon: Page Down near the end goes to the last row", icon, 13, Qt::Key_PageDown, 19},
        {"icon: Page Up goes a page of lines up", icon, 10, Qt::Key_PageUp, 1},
        {"icon: Page Up near the start goes to the first row", icon, 4, Qt::Key_PageUp, 0},
        {"icon: Home", icon, 11, Qt::Key_Home, 0},
        {"icon: End", icon, 11, Qt::Key_End, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid(c.layout);
        // The invalid index clears whatever current row the view may have by now.
        grid.View().setCurrentIndex(c.from >= 0 ? grid.Index(c.from) : QModelIndex());
        // An invalid index reports row -1, so the same comparison covers the cases that start
        // without a current row.
        ASSERT_EQ(grid.View().currentIndex().row(), c.from);
        QTest::keyClick(&grid.View(), c.key);
        EXPECT_EQ(grid.View().currentIndex().row(), c.to);
    }
}

TEST(GridListView, KeysOnAnEmptyListMoveNothing) {
    Grid grid({kIcon, kIconCell, kIconArea, 0});
    // With no rows, holding a step to the last row would mean row -1, so the view must leave the
    // current index invalid instead.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_End, Qt::Key_PageDown}) {
        QTest::keyClick(&grid.View(), key);
        EXPECT_FALSE(grid.View().currentIndex().isValid()) << key;
    }
}

TEST(GridListView, ListModeFillsColumnsAndScrollsSidewaysIconModeFillsLinesAndScrollsDown) {
    struct Case {
        const char* what;
        Layout layout;
        QSize scrollRange; // the scroll bars' maximums: content less viewport
        std::vector<std::pair<int, QPoint>> cells; // rows and their items' corners
    };
    // The ranges are written as content less viewport. Forty list rows make 8 columns of 100 px,
    // hence 800; twenty icon rows make 7 lines of 60 px, hence 420. Where not even one cell fits,
    // the count per column or line is still one rather than zero, and the view scrolls across the
    // flow as well, by 20 - 15 or 80 - 50. An empty model gives 0, not a negative range.
    const std::vector<Case> cases = {
        {"list: a column of five per 100 px of height",
         {kList, kListCell, kListArea, 40},
         {800 - 300, 0},
         {{0, {0, 0}}, {4, {0, 80}}, {5, {100, 0}}, {39, {700, 80}}}},
        {"list: rows that fit need no scrolling",
         {kList, kListCell, kListArea, 12},
         {0, 0},
         {{11, {200, 20}}}},
        {"list: a lower view makes shorter columns",
         {kList, kListCell, QSize(300, 60), 12},
         {400 - 300, 0},
         {{2, {0, 40}}, {3, {100, 0}}, {11, {300, 40}}}},
        {"list: a view lower than a cell still holds one row a column",
         {kList, kListCell, QSize(300, 15), 4},
         {400 - 300, 20 - 15},
         {{1, {100, 0}}, {3, {300, 0}}}},
        {"icon: three cells a line",
         {kIcon, kIconCell, kIconArea, 20},
         {0, 420 - 200},
         {{0, {0, 0}}, {2, {160, 0}}, {3, {0, 60}}, {19, {80, 360}}}},
        {"icon: a narrower view makes shorter lines",
         {kIcon, kIconCell, QSize(170, 200), 20},
         {0, 600 - 200},
         {{1, {80, 0}}, {2, {0, 60}}, {5, {80, 120}}}},
        {"icon: a view narrower than a cell still holds one row a line",
         {kIcon, kIconCell, QSize(50, 200), 5},
         {80 - 50, 300 - 200},
         {{1, {0, 60}}, {4, {0, 240}}}},
        {"no rows: nothing to scroll", {kIcon, kIconCell, kIconArea, 0}, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid(c.layout);
        EXPECT_EQ(QSize(grid.View().horizontalScrollBar()->maximum(),
                        grid.View().verticalScrollBar()->maximum()),
                  c.scrollRange);
        // Nothing has been scrolled here, so the corners are also the places within the whole
        // content.
        for (const auto& [row, corner] : c.cells)
            EXPECT_EQ(grid.View().visualRect(grid.Index(row)).topLeft(), corner) << row;
    }
}

TEST(GridListView, InsertedRowsTakeTheNextCellsAndWidenTheScrollRange) {
    // Fifteen rows fill exactly three columns, as wide as the view, so the range starts at 0 and
    // the next row inserted must open a fourth column.
    Grid grid({kList, kListCell, kListArea, 15});
    // The cast holds because Grid gave the view its own QStringListModel.
    auto* model = static_cast<QStringListModel*>(grid.View().model());
    EXPECT_EQ(grid.View().horizontalScrollBar()->maximum(), 0);
    ASSERT_TRUE(model->insertRows(15, 3));
    EXPECT_EQ(grid.View().visualRect(grid.Index(17)).topLeft(), QPoint(300, 40));
    EXPECT_EQ(grid.View().horizontalScrollBar()->maximum(), 100);
}

} // namespace
