#pragma once

// The inner parts of TListView: what draws its cells, its report view and
// what a screen reader meets of it. Only TListView.cpp includes this.

#include "platform/widgets/FocusRing.h"
#include "platform/widgets/GridListView.h"
#include "platform/widgets/ShownItem.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

namespace platform {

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
            return list_->ListView()->gridSize() -
                   QSize(GridListView::kCellPadding / 2, GridListView::kCellPadding / 2);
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

} // namespace platform
