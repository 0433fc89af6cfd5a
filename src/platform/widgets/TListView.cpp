#include "platform/widgets/TListView.h"

#include "platform/widgets/FocusRing.h"
#include "platform/widgets/ShownItem.h"
#include "platform/widgets/SystemImageList.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QCursor>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Room around a large icon and its caption in icon view.
constexpr int kIconCellWidth = 76;
constexpr int kIconCaptionLines = 2; // a caption wraps once under its icon
constexpr int kListCellWidth = 150;  // a list column: most names whole, long ones elided
constexpr int kCellPadding = 6;      // room between an icon, its caption and the next cell
// A list cell's height until the view style sets the grid: one line of text.
constexpr int kMinimumCellHeight = 20;
// Room above and below a report row's text or icon, as item views give it.
constexpr int kRowMargin = 4;

// Draws the cells of one view: the row's icon from the shared lists, and in
// report view the folder and size cells as the custom-draw handler says.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(TListView* list, QAbstractItemView* view)
        : QStyledItemDelegate(view), list_(list), view_(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool iconView =
            view_ == list_->ListView() && list_->ViewStyle() == TViewStyle::vsIcon;
        if (iconView) {
            // Captions sit centred under their icons, whatever the column's
            // own alignment.
            option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
            option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
        }
        if (index.column() != 0) return;
        const TImageList* images = iconView ? list_->LargeImages() : list_->SmallImages();
        if (!images || !list_->OnGetImageIndex) return;
        option->icon = images->Icon(list_->OnGetImageIndex(index.row()));
        option->decorationSize = images->IconSize();
        if (!option->icon.isNull()) option->features |= QStyleOptionViewItem::HasDecoration;
    }

public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // In list and icon view every row gets one grid cell, so a long name
        // never widens the cells of the others.
        if (view_ == list_->ListView() && list_->ListView()->gridSize().isValid())
            return list_->ListView()->gridSize() - QSize(kCellPadding / 2, kCellPadding / 2);
        return QStyledItemDelegate::sizeHint(option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        if (view_ == list_->ReportView() && index.column() != 0 && list_->OnCustomDrawSubItem) {
            // Every call starts from the list's own font and colours.
            const QColor base = view_->palette().color(QPalette::Base);
            TCustomDrawCanvas canvas{view_->font(), view_->palette().color(QPalette::Text), base};
            unsigned state = 0;
            if (option.state & QStyle::State_Selected) state |= cdsSelected;
            if (view_->hasFocus() && view_->currentIndex().row() == index.row())
                state |= cdsFocused;
            list_->OnCustomDrawSubItem(index.row(), index.column(), state, canvas);

            opt.font = canvas.font;
            opt.fontMetrics = QFontMetrics(canvas.font);
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                opt.palette.setColor(group, QPalette::Text, canvas.text);
                opt.palette.setColor(group, QPalette::WindowText, canvas.text);
            }
            if (canvas.background != base) {
                // The handler's colours win over the selection's.
                opt.backgroundBrush = canvas.background;
                opt.state &= ~QStyle::State_Selected;
                painter->fillRect(opt.rect, canvas.background);
            }
        }
        // Names show their marks in a colour of their own, in every view.
        DrawShownItem(painter, opt, view_);
    }

private:
    TListView* list_;
    QAbstractItemView* view_;
};

// The list and icon views: every row has one cell of the grid size, placed
// by arithmetic from its number. List mode fills columns top to bottom and
// scrolls sideways; icon mode fills lines left to right and scrolls down.
// Nothing is kept per row, an insertion only moves the scroll range, and a
// paint draws the cells in sight; Qt's own list layout places every row
// again on each insertion and keeps a record per row in icon mode. It stays
// a QListView for its modes, its item options and its screen-reader view.
class GridListView : public QListView {
public:
    explicit GridListView(QWidget* parent) : QListView(parent) {
        setVerticalScrollMode(ScrollPerPixel);
        setHorizontalScrollMode(ScrollPerPixel);
    }

    QRect visualRect(const QModelIndex& index) const override {
        if (!IsShownRow(index)) return {};
        return ItemRect(index.row()).translated(-horizontalOffset(), -verticalOffset());
    }

    QModelIndex indexAt(const QPoint& point) const override {
        const QPoint at = point + QPoint(horizontalOffset(), verticalOffset());
        const QSize cell = Cell();
        if (at.x() < 0 || at.y() < 0) return {};
        const int across = at.x() / cell.width();
        const int down = at.y() / cell.height();
        const int per = PerLine();
        int row = 0;
        if (Columns()) {
            if (down >= per) return {};
            row = across * per + down;
        } else {
            if (across >= per) return {};
            row = down * per + across;
        }
        if (row >= RowCount() || !ItemRect(row).contains(at)) return {};
        return model()->index(row, modelColumn(), rootIndex());
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint) override {
        // A change of mode or grid asks for new scroll ranges on the next
        // turn of the event loop; a scroll now needs them already.
        executeDelayedItemsLayout();
        const QRect rect = visualRect(index);
        if (rect.isEmpty()) return;
        const QRect area = viewport()->rect();
        const auto bring = [](QScrollBar* bar, int start, int end, int size, bool centre) {
            if (centre)
                bar->setValue(bar->value() + (start + end) / 2 - size / 2);
            else if (start < 0)
                bar->setValue(bar->value() + start);
            else if (end > size)
                bar->setValue(bar->value() + std::min(start, end - size));
        };
        const bool centre = hint == PositionAtCenter;
        bring(horizontalScrollBar(), rect.left(), rect.right() + 1, area.width(), centre);
        bring(verticalScrollBar(), rect.top(), rect.bottom() + 1, area.height(), centre);
    }

    int horizontalOffset() const override { return horizontalScrollBar()->value(); }
    int verticalOffset() const override { return verticalScrollBar()->value(); }

protected:
    void focusInEvent(QFocusEvent* event) override {
        QListView::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListView::focusOutEvent(event);
        viewport()->update();
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QListView::currentChanged(current, previous);
        viewport()->update();
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) override {
        const int count = RowCount();
        if (count == 0) return {};
        const QModelIndex current = currentIndex();
        if (!current.isValid()) return model()->index(0, modelColumn(), rootIndex());
        const int row = current.row();
        const int per = PerLine();
        // Up and Down move along a column in list mode and across the lines
        // in icon mode; Left and Right the other way.
        const int vertical = Columns() ? 1 : per;
        const int horizontal = Columns() ? per : 1;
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
        return model()->index(std::clamp(to, 0, count - 1), modelColumn(), rootIndex());
    }

    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override {
        if (!selectionModel()) return;
        const QRect area = rect.normalized().translated(horizontalOffset(), verticalOffset());
        QItemSelection selection;
        const auto [first, last] = RowsIn(area);
        for (int row = first; row <= last; ++row) {
            if (!ItemRect(row).intersects(area)) continue;
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            selection.merge(QItemSelection(index, index), QItemSelectionModel::Select);
        }
        selectionModel()->select(selection, command);
    }

    QRegion visualRegionForSelection(const QItemSelection& selection) const override {
        // Only the rows in sight can need painting.
        const auto [first, last] = RowsIn(Shown());
        QRegion region;
        for (const QItemSelectionRange& range : selection) {
            if (range.parent() != rootIndex() || range.left() > modelColumn() ||
                range.right() < modelColumn())
                continue;
            for (int row = std::max(range.top(), first); row <= std::min(range.bottom(), last);
                 ++row)
                region += visualRect(model()->index(row, modelColumn(), rootIndex()));
        }
        return region;
    }

    void paintEvent(QPaintEvent* event) override {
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
            option.state = base;
            if (selectionModel() && selectionModel()->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (focus && index == current) option.state |= QStyle::State_HasFocus;
            if (index == hover) option.state |= QStyle::State_MouseOver;
            itemDelegate()->paint(&painter, option, index);
        }
        if (focus) {
            const QRect at = visualRect(current);
            DrawFocusRing(painter, at.isEmpty() ? viewport()->rect() : at, palette());
        }
    }

    // These skip QListView on purpose and call the item view beneath it:
    // QListView's versions run its own layout, which keeps a record per row
    // and places every row again on each insertion.
    // NOLINTBEGIN(bugprone-parent-virtual-call)
    void updateGeometries() override {
        const QSize content = ContentSize();
        const QSize area = viewport()->size();
        horizontalScrollBar()->setSingleStep(Cell().width());
        horizontalScrollBar()->setPageStep(area.width());
        horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
        verticalScrollBar()->setSingleStep(Cell().height());
        verticalScrollBar()->setPageStep(area.height());
        verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
        QAbstractItemView::updateGeometries();
    }

    void doItemsLayout() override { QAbstractItemView::doItemsLayout(); }

    void rowsInserted(const QModelIndex& parent, int start, int end) override {
        QAbstractItemView::rowsInserted(parent, start, end);
        updateGeometries();
        viewport()->update();
    }
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override {
        QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
        scheduleDelayedItemsLayout();
    }
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractItemView::resizeEvent(event);
        viewport()->update();
    }
    void scrollContentsBy(int dx, int dy) override {
        QAbstractItemView::scrollContentsBy(dx, dy);
        updateEditorGeometries();
    }
    // NOLINTEND(bugprone-parent-virtual-call)

private:
    bool Columns() const { return flow() == TopToBottom; }
    QSize Cell() const {
        const QSize grid = gridSize();
        return grid.isValid() && !grid.isEmpty() ? grid : QSize(kListCellWidth, kMinimumCellHeight);
    }
    int RowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }
    bool IsShownRow(const QModelIndex& index) const {
        return index.isValid() && index.model() == model() && index.parent() == rootIndex() &&
               index.column() == modelColumn() && index.row() < RowCount();
    }
    // Cells per column (list mode) or per line (icon mode): as many as fit.
    int PerLine() const {
        return Columns() ? std::max(1, viewport()->height() / Cell().height())
                         : std::max(1, viewport()->width() / Cell().width());
    }
    // The row's cell in content coordinates.
    QRect CellRect(int row) const {
        const QSize cell = Cell();
        const int per = PerLine();
        const int along = row / per;
        const int within = row % per;
        return Columns() ? QRect(QPoint(along * cell.width(), within * cell.height()), cell)
                         : QRect(QPoint(within * cell.width(), along * cell.height()), cell);
    }
    // What the item itself covers of its cell: a gap stays between cells.
    QRect ItemRect(int row) const {
        QRect rect = CellRect(row);
        rect.setSize(Cell() - QSize(kCellPadding / 2, kCellPadding / 2));
        return rect;
    }
    QSize ContentSize() const {
        const QSize cell = Cell();
        const int per = PerLine();
        const int lines = (RowCount() + per - 1) / per;
        return Columns() ? QSize(lines * cell.width(), per * cell.height())
                         : QSize(per * cell.width(), lines * cell.height());
    }
    // The viewport in content coordinates.
    QRect Shown() const {
        return viewport()->rect().translated(horizontalOffset(), verticalOffset());
    }
    // The first and last row whose cells can meet `area` (content
    // coordinates); first > last when none can.
    std::pair<int, int> RowsIn(const QRect& area) const {
        const int count = RowCount();
        if (count == 0 || area.isEmpty()) return {0, -1};
        const QSize cell = Cell();
        const int per = PerLine();
        // The lines that cross the area, along the scrolling direction.
        const int from = Columns() ? area.left() / cell.width() : area.top() / cell.height();
        const int to = Columns() ? area.right() / cell.width() : area.bottom() / cell.height();
        const long long first = std::max(0LL, static_cast<long long>(from) * per);
        const long long last = (static_cast<long long>(to) + 1) * per - 1;
        return {static_cast<int>(std::min<long long>(first, count)),
                static_cast<int>(std::min<long long>(last, count - 1))};
    }
};

// The report view: a table without row headers or grid, whose rows are all
// one height, so nothing about a row has to be measured. The arrow keys and
// Home and End work as in a list of rows: Left and Right scroll sideways,
// Home and End go to the first and last row.
class ReportTable : public QTableView {
public:
    explicit ReportTable(QWidget* parent) : QTableView(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QTableView::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(viewport());
        const QModelIndex current = currentIndex();
        const int last = model() ? model()->columnCount(rootIndex()) - 1 : -1;
        if (!current.isValid() || last < 0) {
            DrawFocusRing(painter, viewport()->rect(), palette());
            return;
        }
        // The whole row, as it is selected.
        const int left = columnViewportPosition(0);
        const int right = columnViewportPosition(last) + columnWidth(last);
        DrawFocusRing(
            painter,
            QRect(left, rowViewportPosition(current.row()), right - left, rowHeight(current.row())),
            palette());
    }
    // The outline spans cells the view would not repaint by itself.
    void focusInEvent(QFocusEvent* event) override {
        QTableView::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QTableView::focusOutEvent(event);
        viewport()->update();
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QTableView::currentChanged(current, previous);
        viewport()->update();
    }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        const QModelIndex current = currentIndex();
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        switch (action) {
        case MoveLeft:
        case MoveRight:
            horizontalScrollBar()->triggerAction(action == MoveLeft
                                                     ? QAbstractSlider::SliderSingleStepSub
                                                     : QAbstractSlider::SliderSingleStepAdd);
            return current;
        case MoveHome:
        case MoveEnd:
            if (rows == 0) return {};
            return model()->index(action == MoveHome ? 0 : rows - 1,
                                  current.isValid() ? current.column() : 0, rootIndex());
        case MoveNext:
        case MovePrevious:
            // Tab leaves the rows; it never walks the cells.
            return current;
        default:
            return QTableView::moveCursor(action, modifiers);
        }
    }
};

// Column headers that can be used from the keyboard: one section is "in
// hand" (framed while the headers have the focus); Left, Right, Home and End
// move it, Space and Enter click it as the mouse does, Down goes back to the
// rows. The mouse works as on any header, and never gives them the focus.
class KeyboardHeader : public QHeaderView {
    static constexpr int kFrameWidth = 2;

public:
    explicit KeyboardHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int visual = visualIndex(inHand_);
        switch (event->key()) {
        case Qt::Key_Left:
            MoveTo(visual - 1);
            break;
        case Qt::Key_Right:
            MoveTo(visual + 1);
            break;
        case Qt::Key_Home:
            MoveTo(0);
            break;
        case Qt::Key_End:
            MoveTo(count() - 1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!event->isAutoRepeat() && inHand_ < count()) Q_EMIT sectionClicked(inHand_);
            break;
        case Qt::Key_Down:
            parentWidget()->setFocus(Qt::OtherFocusReason);
            break;
        case Qt::Key_Escape:
            // Not the headers' to use: the window may want it.
            event->ignore();
            return;
        default:
            // Taken here, so the rows behind do not move or search on keys
            // typed at the headers.
            break;
        }
        event->accept();
    }
    void focusInEvent(QFocusEvent* event) override {
        QHeaderView::focusInEvent(event);
        Announce();
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QHeaderView::focusOutEvent(event);
        viewport()->update();
    }
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The style may leave the painter clipped to nothing after a section.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        if (!hasFocus() || logicalIndex != inHand_) return;
        // Our own frame in the selection colour: some styles draw their focus
        // frame only in certain states, and this one must always show.
        painter->save();
        painter->setPen(QPen(palette().color(QPalette::Highlight), kFrameWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth));
        painter->restore();
    }

private:
    void MoveTo(int visual) {
        if (visual < 0 || visual >= count()) return;
        inHand_ = logicalIndex(visual);
        Announce();
        viewport()->update();
    }
    // A screen reader hears which column a key press would sort by.
    void Announce() {
        const QString caption =
            model() ? model()->headerData(inHand_, orientation()).toString() : QString();
        setAccessibleName(QStringLiteral("Ordenar por columna: ") + caption);
    }

    int inHand_ = 0;
};

// The result list as a screen reader meets it: only the view on show, never
// the one hidden behind it.
class ListViewAccessible : public QAccessibleWidget {
public:
    explicit ListViewAccessible(TListView* list) : QAccessibleWidget(list, QAccessible::Pane) {}

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(List()->ActiveView()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == List()->ActiveView() ? 0 : -1;
    }

private:
    TListView* List() const { return static_cast<TListView*>(object()); }
};

QAccessibleInterface* ListViewInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TListView::staticMetaObject.className()) && object)
        return new ListViewAccessible(static_cast<TListView*>(object));
    return nullptr;
}

// Rows are dragged out, as copies or links; nothing is dropped in. A list
// view resets both whenever its movement is set.
void AllowDragOut(QAbstractItemView* view) {
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setDragEnabled(true);
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(false);
}

void SetUpView(QAbstractItemView* view, TListView* owner) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    view->setItemDelegate(new CellDelegate(owner, view));
    // The selection shows only while the list has the focus.
    QPalette pal = view->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Inactive, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Inactive, QPalette::Text));
    view->setPalette(pal);
    view->viewport()->setMouseTracking(true);
    AllowDragOut(view);
    view->viewport()->installEventFilter(owner);
    view->installEventFilter(owner);
}

} // namespace

TListView::TListView(QWidget* parent)
    : QWidget(parent), stack_(new QStackedLayout(this)), report_(new ReportTable(this)),
      list_(new GridListView(this)), hoverTimer_(new QTimer(this)) {
    static const bool installed = (QAccessible::installFactory(&ListViewInterface), true);
    (void)installed;
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(report_);
    stack_->addWidget(list_);

    report_->verticalHeader()->hide();
    // Equal rows: the table places a million of them without measuring each.
    report_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    report_->verticalHeader()->setMinimumSectionSize(1);
    report_->setShowGrid(false);
    report_->setWordWrap(false);
    report_->setCornerButtonEnabled(false);
    // Tab leaves the rows for the headers, as in any list.
    report_->setTabKeyNavigation(false);
    report_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Made after both views, the headers come right after the rows when Tab
    // goes round the window.
    report_->setHorizontalHeader(new KeyboardHeader(report_));
    QHeaderView* header = report_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (style_ == TViewStyle::vsReport) Q_EMIT ColumnClick(column);
    });
    UpdateRowHeight();

    list_->setUniformItemSizes(true);
    list_->setMovement(QListView::Static);
    list_->setTextElideMode(Qt::ElideRight);

    SetUpView(report_, this);
    SetUpView(list_, this);

    hoverTimer_->setSingleShot(true);
    hoverTimer_->setInterval(kHoverSelectMs);
    connect(hoverTimer_, &QTimer::timeout, this, [this] { HoverSelect(); });

    setFocusProxy(report_);
}

void TListView::UpdateRowHeight() {
    const int icon = smallImages_ ? smallImages_->IconSize().height() : 0;
    report_->verticalHeader()->setDefaultSectionSize(
        std::max(icon, report_->fontMetrics().height()) + kRowMargin);
}

void TListView::SetModel(QAbstractItemModel* model) {
    model_ = model;
    report_->setModel(model);
    QItemSelectionModel* own = list_->selectionModel();
    list_->setModel(model);
    QItemSelectionModel* made = list_->selectionModel();
    // One selection for both views.
    list_->setSelectionModel(report_->selectionModel());
    if (made != own) delete made;
}

void TListView::SetColumnWidth(int column, int width) {
    report_->horizontalHeader()->resizeSection(column, width);
}

void TListView::SetAccessibleName(const QString& name) {
    // Only the views: a named frame around them would be read out twice.
    report_->setAccessibleName(name);
    list_->setAccessibleName(name);
}

QHeaderView* TListView::Header() const {
    return report_->horizontalHeader();
}

void TListView::SetViewStyle(TViewStyle style) {
    const bool hadFocus = ActiveView()->hasFocus();
    style_ = style;
    if (style == TViewStyle::vsReport) {
        stack_->setCurrentWidget(report_);
    } else {
        if (style == TViewStyle::vsList) {
            list_->setViewMode(QListView::ListMode);
            list_->setFlow(QListView::TopToBottom);
            list_->setWrapping(true);
            list_->setWordWrap(false);
            const QSize icon =
                smallImages_ ? smallImages_->IconSize() : SystemImageList(false).IconSize();
            list_->setIconSize(smallImages_ ? icon : QSize());
            list_->setGridSize(
                QSize(kListCellWidth,
                      std::max(icon.height(), list_->fontMetrics().height()) + kCellPadding));
        } else {
            list_->setViewMode(QListView::IconMode);
            list_->setFlow(QListView::LeftToRight);
            list_->setWrapping(true);
            list_->setWordWrap(true);
            const QSize icon =
                largeImages_ ? largeImages_->IconSize() : SystemImageList(true).IconSize();
            list_->setIconSize(icon);
            list_->setGridSize(QSize(std::max(kIconCellWidth, icon.width() + kCellPadding),
                                     icon.height() +
                                         kIconCaptionLines * list_->fontMetrics().lineSpacing() +
                                         2 * kCellPadding));
        }
        list_->setMovement(QListView::Static);
        AllowDragOut(list_);
        stack_->setCurrentWidget(list_);
    }
    setFocusProxy(ActiveView());
    if (hadFocus) ActiveView()->setFocus();
    const QModelIndex current = ActiveView()->currentIndex();
    if (current.isValid()) ActiveView()->scrollTo(current);
}

void TListView::SetLargeImages(const TImageList* images) {
    largeImages_ = images;
    if (style_ == TViewStyle::vsIcon) SetViewStyle(style_);
    list_->viewport()->update();
}

void TListView::SetSmallImages(const TImageList* images) {
    smallImages_ = images;
    report_->setIconSize(images ? images->IconSize() : QSize());
    UpdateRowHeight();
    if (style_ == TViewStyle::vsList) SetViewStyle(style_);
    report_->viewport()->update();
    list_->viewport()->update();
}

QAbstractItemView* TListView::ActiveView() const {
    return style_ == TViewStyle::vsReport ? static_cast<QAbstractItemView*>(report_) : list_;
}

QItemSelectionModel* TListView::Selection() const {
    return report_->selectionModel();
}

int TListView::Selected() const {
    const QItemSelectionModel* selection = Selection();
    if (!selection) return -1;
    // Read from the ranges: after Ctrl+A one range holds every row, and
    // this is asked on every key press.
    int row = -1;
    for (const QItemSelectionRange& range : selection->selection()) {
        if (!range.isValid()) continue;
        if (range.top() != range.bottom() || (row >= 0 && range.top() != row)) return -1;
        row = range.top();
    }
    return row;
}

std::vector<int> TListView::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelectionModel* selection = Selection();
    if (!selection) return rows;
    // The views select whole rows; a row may still lie in several ranges,
    // one per run of its columns.
    for (const QItemSelectionRange& range : selection->selection())
        for (int row = range.top(); range.isValid() && row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TListView::SelectAll() {
    if (!model_ || !Selection() || model_->rowCount() == 0 || model_->columnCount() == 0) return;
    Selection()->select(
        QItemSelection(model_->index(0, 0),
                       model_->index(model_->rowCount() - 1, model_->columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void TListView::ScrollToLastRow() {
    if (!model_ || model_->rowCount() == 0) return;
    if (style_ == TViewStyle::vsReport) {
        // The last row is always at the bottom: scrolling to the end needs no
        // row lookup, so it stays cheap however many rows there are.
        report_->scrollToBottom();
    } else {
        // Every row has its cell from the moment it is inserted.
        list_->scrollTo(model_->index(model_->rowCount() - 1, 0));
    }
}

bool TListView::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = ActiveView();
    const QWidget* focus = QApplication::focusWidget();
    // A key an open caption editor did not use comes on to the view: it is
    // still the editor's (Enter there ends the edit, it opens nothing).
    const bool fromEditor = focus && view->viewport()->isAncestorOf(focus);
    if (watched == view && event->type() == QEvent::KeyPress && !fromEditor) {
        const auto* key = static_cast<QKeyEvent*>(event);
        Q_EMIT KeyDown(key->key(), key->modifiers());
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            !key->isAutoRepeat())
            Q_EMIT ReturnPressed();
        // The menu keys: Menu, and Shift+F10 where a keyboard has none.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
            (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            if (!key->isAutoRepeat()) KeyboardContextMenu();
            return true;
        }
        // In place of the views' own: with one selection mode they would
        // ignore Ctrl+A, and copy the current caption alone on Ctrl+C.
        if (key->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            Q_EMIT CopyKey();
            return true;
        }
    } else if (watched == view && event->type() == QEvent::ContextMenu && !fromEditor) {
        // Asked for from the keyboard some other way than the keys above.
        if (static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Mouse) {
            KeyboardContextMenu();
            return true;
        }
    } else if (watched == view->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu: {
            const auto* menu = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = view->indexAt(menu->pos());
            if (index.isValid() && Selection()) {
                hoverTimer_->stop();
                Selection()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
                Q_EMIT ContextMenu(index.row(), menu->globalPos());
            } else if (!index.isValid()) {
                Q_EMIT EmptyAreaMenu(menu->globalPos());
            }
            // Taken either way: the views have no menu of their own.
            return true;
        }
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() == Qt::NoButton) {
                hoverView_ = view;
                hoverPos_ = move->position().toPoint();
                hoverTimer_->start();
            }
            break;
        }
        case QEvent::MouseButtonPress: {
            hoverTimer_->stop();
            // A click beside the rows lets go of the selected one, so a
            // double-click there acts on nothing.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (!view->indexAt(press->position().toPoint()).isValid() && Selection())
                Selection()->clearSelection();
            break;
        }
        case QEvent::MouseButtonDblClick:
            // Raised after the view has seen the double-click, so a caption
            // edit the first click armed is already called off.
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT DblClick(); }, Qt::QueuedConnection);
            break;
        case QEvent::Leave:
            hoverTimer_->stop();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TListView::KeyboardContextMenu() {
    QAbstractItemView* view = ActiveView();
    if (!model_ || !Selection()) return false;
    int row = Selected();
    if (row < 0) row = view->currentIndex().row();
    if (row < 0 || row >= model_->rowCount()) return false;
    const QModelIndex index = model_->index(row, 0);
    Selection()->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(index);
    // Under the row's caption, where the pointer would have been.
    const QRect rect = view->visualRect(index).intersected(view->viewport()->rect());
    const QPoint at = rect.isValid() ? rect.bottomLeft() : QPoint(0, 0);
    Q_EMIT ContextMenu(row, view->viewport()->mapToGlobal(at));
    return true;
}

void TListView::HoverSelect() {
    QAbstractItemView* view = ActiveView();
    if (hoverView_ != view) return;
    // Never move the selection under an open caption editor.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus != view->viewport() && view->viewport()->isAncestorOf(focus)) return;
    const QModelIndex index = view->indexAt(hoverPos_);
    if (!index.isValid() || !Selection()) return;
    if (Selection()->isRowSelected(index.row(), QModelIndex()) &&
        view->currentIndex().row() == index.row())
        return;
    Selection()->setCurrentIndex(index,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace platform
