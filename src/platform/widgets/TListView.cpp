#include "platform/widgets/TListView.h"

#include "platform/widgets/GridListView.h"
#include "platform/widgets/KeyboardHeader.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView_p.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {

// Room around a large icon and its caption in icon view.
constexpr int kIconCellWidth = 76;
constexpr int kIconCaptionLines = 2; // a caption wraps once under its icon
// Room above and below a report row's text or icon, as item views give it.
constexpr int kRowMargin = 4;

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

void TListView::SetHeaderAccessiblePrefix(const QString& prefix) {
    // The report view's headers are the ones made in the constructor.
    static_cast<KeyboardHeader*>(Header())->SetAccessiblePrefix(prefix);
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
            list_->setGridSize(QSize(GridListView::kListCellWidth,
                                     std::max(icon.height(), list_->fontMetrics().height()) +
                                         GridListView::kCellPadding));
        } else {
            list_->setViewMode(QListView::IconMode);
            list_->setFlow(QListView::LeftToRight);
            list_->setWrapping(true);
            list_->setWordWrap(true);
            const QSize icon =
                largeImages_ ? largeImages_->IconSize() : SystemImageList(true).IconSize();
            list_->setIconSize(icon);
            list_->setGridSize(
                QSize(std::max(kIconCellWidth, icon.width() + GridListView::kCellPadding),
                      icon.height() + kIconCaptionLines * list_->fontMetrics().lineSpacing() +
                          2 * GridListView::kCellPadding));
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
