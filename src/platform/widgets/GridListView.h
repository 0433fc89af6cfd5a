#pragma once

#include <QListView>

#include <utility>

namespace platform {

// The list and icon views: every row has one cell of the grid size, placed
// by arithmetic from its number. List mode (flow TopToBottom) fills columns
// top to bottom and scrolls sideways; icon mode (flow LeftToRight) fills
// lines left to right and scrolls down. Nothing is kept per row, an
// insertion only moves the scroll range, and a paint draws the cells in
// sight; Qt's own list layout places every row again on each insertion and
// keeps a record per row in icon mode. It stays a QListView for its modes,
// its item options and its screen-reader view.
class GridListView : public QListView {
public:
    // A list column: most names whole, long ones elided.
    static constexpr int kListCellWidth = 150;
    // Room between an icon, its caption and the next cell; an item covers
    // its cell less half of it on the right and at the bottom.
    static constexpr int kCellPadding = 6;
    // A list cell's height until the grid is set: one line of text.
    static constexpr int kMinimumCellHeight = 20;

    explicit GridListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void paintEvent(QPaintEvent* event) override;

    void updateGeometries() override;
    void doItemsLayout() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool Columns() const { return flow() == TopToBottom; }
    QSize Cell() const;
    int RowCount() const;
    bool IsShownRow(const QModelIndex& index) const;
    // Cells per column (list mode) or per line (icon mode): as many as fit.
    int PerLine() const;
    // The row's cell in content coordinates.
    QRect CellRect(int row) const;
    // What the item itself covers of its cell: a gap stays between cells.
    QRect ItemRect(int row) const;
    QSize ContentSize() const;
    // The viewport in content coordinates.
    QRect Shown() const;
    // The first and last row whose cells can meet `area` (content
    // coordinates); first > last when none can.
    std::pair<int, int> RowsIn(const QRect& area) const;
};

} // namespace platform
