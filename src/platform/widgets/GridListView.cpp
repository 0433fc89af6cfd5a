/*
 * Works out where a row sits from its number, the cell size and how many cells fit the viewport,
 * and answers painting, hit tests, key moves, selection and scrolling from that. CellRect and
 * ItemRect turn a row into content coordinates; indexAt and RowsIn turn a place back into rows.
 * Content and viewport coordinates differ by the two scroll bar values, which are added to what
 * comes in and subtracted from what is handed out. Cell positions are not cached, but the scroll
 * ranges live in the bars and match the content only once updateGeometries has run.
 */
#include "platform/widgets/GridListView.h"

#include "platform/widgets/FocusRing.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace platform {

GridListView::GridListView(QWidget* parent) : QListView(parent) {
    // The offsets below take the scroll bar values as pixels, so both bars must count pixels and
    // not items.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
}

QRect GridListView::visualRect(const QModelIndex& index) const {
    // The empty rectangle means "no such cell here"; scrollTo gives up on it and paintEvent puts
    // the focus ring around the viewport instead.
    if (!IsShownRow(index)) return {};
    return ItemRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
}

QModelIndex GridListView::indexAt(const QPoint& point) const {
    const QPoint at = point + QPoint(horizontalOffset(), verticalOffset());
    const QSize cell = Cell();
    // Division rounds toward zero, so without this a point just left of or above the content would
    // land in the first cell.
    if (at.x() < 0 || at.y() < 0) return {};
    const int across = at.x() / cell.width();
    const int down = at.y() / cell.height();
    const int per = PerLine();
    int row = 0;
    if (Columns()) {
        // The strip past the last whole cell belongs to no row. With 20-pixel cells in a viewport
        // 110 high, five fit; y = 105 gives down = 5, which would otherwise name the top row of
        // the next column.
        if (down >= per) return {};
        row = across * per + down;
    } else {
        if (across >= per) return {};
        row = down * per + across;
    }
    // The cell is found by now, but a point in the gap at its right or bottom edge still hits
    // nothing.
    if (row >= RowCount() || !ItemRect(row).contains(at)) return {};
    return model()->index(row, modelColumn(), rootIndex());
}

void GridListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A change of mode or grid asks for new scroll ranges on the next turn
    // of the event loop; a scroll now needs them already.
    executeDelayedItemsLayout();
    const QRect rect = visualRect(index);
    if (rect.isEmpty()) return;
    const QRect area = viewport()->rect();
    // Scrolls one axis by the least that brings start..end into view, or centres it. The min()
    // matters for an item larger than the viewport: with size 100, start 90 and end 237, it moves
    // by 90, not 137, so the item's start stays in sight.
    const auto bring = [](QScrollBar* bar, int start, int end, int size, bool centre) {
        if (centre)
            bar->setValue(bar->value() + (start + end) / 2 - size / 2);
        else if (start < 0)
            bar->setValue(bar->value() + start);
        else if (end > size)
            bar->setValue(bar->value() + std::min(start, end - size));
    };
    const bool centre = hint == PositionAtCenter;
    // QRect's right() and bottom() are the last pixel inside, so one is added to get the end that
    // bring expects.
    bring(horizontalScrollBar(), rect.left(), rect.right() + 1, area.width(), centre);
    bring(verticalScrollBar(), rect.top(), rect.bottom() + 1, area.height(), centre);
}

int GridListView::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int GridListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

void GridListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The whole viewport, since with no current row the focus ring runs around all of it.
    viewport()->update();
}

void GridListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void GridListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    viewport()->update();
}

QModelIndex GridListView::moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) {
    const int count = RowCount();
    if (count == 0) return {};
    const QModelIndex current = currentIndex();
    // With no current row, whichever key was pressed lands on the first one.
    if (!current.isValid()) return model()->index(0, modelColumn(), rootIndex());
    const int row = current.row();
    const int per = PerLine();
    // Up and Down move along a column in list mode and across the lines in
    // icon mode; Left and Right the other way.
    const int vertical = Columns() ? 1 : per;
    const int horizontal = Columns() ? per : 1;
    // A page is the number of whole lines in sight, at least one, times the cells in each: a list
    // 460 wide with 150-pixel columns of 5 rows moves by 15.
    const int page = per * std::max(1, Columns() ? viewport()->width() / Cell().width()
                                                 : viewport()->height() / Cell().height());
    int to = row;
    switch (action) {
    case MoveUp:
        to = row - vertical;
        break;
    case MoveDown:
        to = row + vertical;
        break;
    case MoveLeft:
        to = row - horizontal;
        break;
    case MoveRight:
        to = row + horizontal;
        break;
    case MovePrevious:
        to = row - 1;
        break;
    case MoveNext:
        to = row + 1;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = count - 1;
        break;
    case MovePageUp:
        to = row - page;
        break;
    case MovePageDown:
        to = row + page;
        break;
    }
    // A move past either end stops at the first or last row: Left from row 2 in columns of 5 gives
    // -3 and so row 0.
    return model()->index(std::clamp(to, 0, count - 1), modelColumn(), rootIndex());
}

void GridListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel()) return;
    // A rubber band dragged up or to the left can have negative sides, which normalized() turns
    // round before rows are sought.
    const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
    QItemSelection selection;
    const auto [first, last] = RowsIn(area);
    for (int row = first; row <= last; ++row) {
        // RowsIn answers in whole lines, so cells of those lines that lie outside the rectangle
        // are dropped here.
        if (!ItemRect(row).intersects(area)) continue;
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
    }
    // Called even when no row was hit, so that a command that clears still clears.
    selectionModel()->select(selection, command);
}

QRegion GridListView::visualRegionForSelection(const QItemSelection& selection) const {
    // Only the rows in sight can need painting.
    const auto [first, last] = RowsIn(Shown());
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        // Ranges under another parent, or whose columns leave out the one shown, have no cells
        // here.
        if (range.parent() != rootIndex() || range.left() > modelColumn() ||
            range.right() < modelColumn())
            continue;
        for (int row = std::max(range.top(), first); row <= std::min(range.bottom(), last); ++row)
            region += visualRect(model()->index(row, modelColumn(), rootIndex()));
    }
    return region;
}

void GridListView::paintEvent(QPaintEvent* event) {
    if (!model()) return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QModelIndex current = currentIndex();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    const QRect dirty = event->rect().translated(horizontalOffset(), verticalOffset());
    const auto [first, last] = RowsIn(dirty);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        if (!option.rect.intersects(event->rect())) continue;
        // One option serves all rows, so its state starts afresh for each; otherwise the selected
        // or hover flag would carry over to the next.
        option.state = base;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        if (index == hover) option.state |= QStyle::State_MouseOver;
        itemDelegate()->paint(&painter, option, index);
    }
    // Drawn after the items, so that no delegate paints over it.
    if (focus) {
        const QRect at = visualRect(current);
        DrawFocusRing(painter, at.isEmpty() ? viewport()->rect() : at, palette());
    }
}

// These skip QListView on purpose and call the item view beneath it:
// QListView's versions run its own layout, which keeps a record per row and
// places every row again on each insertion.
// NOLINTBEGIN(bugprone-parent-virtual-call)
void GridListView::updateGeometries() {
    const QSize content = ContentSize();
    const QSize area = viewport()->size();
    horizontalScrollBar()->setSingleStep(Cell().width());
    horizontalScrollBar()->setPageStep(area.width());
    // 23 rows in columns of 5 make 5 columns, 750 pixels; a viewport 460 wide leaves a range of 0
    // to 290. Content that fits gives 0 and nothing to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
    verticalScrollBar()->setSingleStep(Cell().height());
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
    QAbstractItemView::updateGeometries();
}

void GridListView::doItemsLayout() {
    // The base class calls updateGeometries, so a delayed layout comes down to new scroll ranges
    // and a repaint.
    QAbstractItemView::doItemsLayout();
}

void GridListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    // The model already holds the new rows, so the ranges can be set at once. The repaint is
    // needed because the rows after the insertion have moved on.
    updateGeometries();
    viewport()->update();
}

void GridListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model here and RowCount still counts them, so the ranges have to
    // wait for the delayed layout.
    scheduleDelayedItemsLayout();
}

void GridListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                               const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void GridListView::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    // A new size can change how many cells fit a line, which moves nearly all rows, not just those
    // in the uncovered strip.
    viewport()->update();
}

void GridListView::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Open editors are widgets of their own, so they have to be moved to their cells' new places.
    updateEditorGeometries();
}
// NOLINTEND(bugprone-parent-virtual-call)

QSize GridListView::Cell() const {
    // An unset grid, or one with a zero side, gives way to the default cell, so both sides are at
    // least 1, as the divisions by them require.
    const QSize grid = gridSize();
    return grid.isValid() && !grid.isEmpty() ? grid : QSize(kListCellWidth, kMinimumCellHeight);
}

int GridListView::RowCount() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

bool GridListView::IsShownRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
           index.column() == modelColumn() && index.row() < RowCount();
}

int GridListView::PerLine() const {
    // At least 1 even when the viewport is smaller than a cell, because rows are divided by this.
    return Columns() ? std::max(1, viewport()->height() / Cell().height())
                     : std::max(1, viewport()->width() / Cell().width());
}

QRect GridListView::CellRect(int row) const {
    const QSize cell = Cell();
    const int per = PerLine();
    const int along = row / per;
    const int within = row % per;
    return Columns() ? QRect(QPoint(along * cell.width(), within * cell.height()), cell)
                     : QRect(QPoint(within * cell.width(), along * cell.height()), cell);
}

QRect GridListView::ItemRect(int row) const {
    QRect rect = CellRect(row);
    // Three pixels less each way: a 150 by 20 cell holds a 147 by 17 item.
    rect.setSize(Cell() - QSize(kCellPadding / 2, kCellPadding / 2));
    return rect;
}

QSize GridListView::ContentSize() const {
    const QSize cell = Cell();
    const int per = PerLine();
    // Rounded up, so a last line that is partly filled counts whole.
    const int lines = (RowCount() + per - 1) / per;
    return Columns() ? QSize(lines * cell.width(), per * cell.height())
                     : QSize(per * cell.width(), lines * cell.height());
}

QRect GridListView::Shown() const {
    return viewport()->rect().translated(horizontalOffset(), verticalOffset());
}

std::pair<int, int> GridListView::RowsIn(const QRect& area) const {
    const int count = RowCount();
    if (count == 0 || area.isEmpty()) return {0, -1};
    const QSize cell = Cell();
    const int per = PerLine();
    // The lines that cross the area, along the scrolling direction.
    const int from = Columns() ? area.left() / cell.width() : area.top() / cell.height();
    const int to = Columns() ? area.right() / cell.width() : area.bottom() / cell.height();
    // With 5 rows to a column 150 wide, an area from x = 160 to 460 crosses columns 1 to 3, so
    // rows 5 to 19. The products are taken in 64 bits and cut to the row count before they go back
    // to int; an area wholly past the last line gives first = count and last = count - 1, an empty
    // run.
    const long long first = std::max(0LL, static_cast<long long>(from) * per);
    const long long last = (static_cast<long long>(to) + 1) * per - 1;
    return {static_cast<int>(std::min<long long>(first, count)),
            static_cast<int>(std::min<long long>(last, count - 1))};
}

} // namespace platform
