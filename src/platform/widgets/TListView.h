#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QHeaderView;
class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QTableView;
class QTimer;

namespace platform {

class TImageList;

enum class TViewStyle { vsReport, vsList, vsIcon };

// What a cell is drawn with; reset to the list's own before every call of
// the custom-draw handler.
struct TCustomDrawCanvas {
    QFont font;
    QColor text;
    QColor background;
};

// The state of the row whose cell is about to be drawn.
enum TCustomDrawState : unsigned {
    cdsSelected = 0x1,
    cdsFocused = 0x2, // the row holds the keyboard focus
};

// The result list: one model shown as a report (a table with a header),
// a list or large icons (one list view in two modes), with one selection.
// Every view places its rows by arithmetic on uniform cells: nothing is
// kept per row, and appending rows costs the same however long the list.
// One row is selected at a time, except that Ctrl+A selects every row (the
// next click, move or resting pointer selects one again); the selection
// shows only while the list has the focus, and so does an outline around
// the current row (around the whole list when it has none). A row under a
// resting pointer becomes selected, and a click on no row clears the
// selection. Captions can be edited in place (F2, or a slow second click).
// Rows can be dragged out (the model says as what); nothing can be dropped
// on the list.
class TListView : public QWidget {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    void SetModel(QAbstractItemModel* model);

    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const { return style_; }
    void SetColumnWidth(int column, int width);
    // What a screen reader calls the list, whichever view shows it.
    void SetAccessibleName(const QString& name);
    // The column headers: in report view they take the focus after the rows
    // (Tab); Left and Right pick a column, Space or Enter clicks it.
    QHeaderView* Header() const;
    // What a screen reader hears of the headers while they have the focus:
    // `prefix`, in the window's language, then the caption of the column a
    // key press would sort by.
    void SetHeaderAccessiblePrefix(const QString& prefix);

    // The icon lists: large ones for icon view, small ones for the others.
    // Shared, never owned. No icons until they are set.
    void SetLargeImages(const TImageList* images);
    void SetSmallImages(const TImageList* images);
    const TImageList* LargeImages() const { return largeImages_; }
    const TImageList* SmallImages() const { return smallImages_; }

    // Asked for a row's icon index when the row is drawn.
    std::function<int(int row)> OnGetImageIndex;
    // Called in report view before each folder or size cell (sub-items 1
    // and 2) is drawn; never for the name.
    std::function<void(int row, int subItem, unsigned state, TCustomDrawCanvas& canvas)>
        OnCustomDrawSubItem;

    QTableView* ReportView() const { return report_; }
    QListView* ListView() const { return list_; }
    QAbstractItemView* ActiveView() const;
    QItemSelectionModel* Selection() const;
    // The selected row; -1 when no row, or more than one, is selected.
    int Selected() const;
    // Every selected row, in the list's order.
    std::vector<int> SelectedRows() const;
    // Selects every row, as Ctrl+A does; the current row stays where it is.
    void SelectAll();

    // Brings the last row into view; partly visible is enough.
    void ScrollToLastRow();

    // How long the pointer must rest on a row before it is selected, as the
    // desktop's hover time.
    static constexpr int kHoverSelectMs = 400;

Q_SIGNALS:
    // A column header was clicked (report view only).
    void ColumnClick(int column);
    // A double-click in the list, raised once the list has handled it.
    void DblClick();
    // A key pressed while the list has the focus, raised before the list
    // handles it. Keys typed into a caption editor are not the list's.
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // Enter (or keypad Enter) pressed alone on the list, raised after
    // KeyDown. Held-down repeats are not raised again.
    void ReturnPressed();
    // A context menu is asked for on `row`, which is now the selected row:
    // a right-click on it (at the pointer), or the Menu key or Shift+F10
    // (at the row, for the selected or else the current row). Never raised
    // for an empty part of the list.
    void ContextMenu(int row, QPoint globalPos);
    // A right-click beside the rows, which leaves no row selected.
    void EmptyAreaMenu(QPoint globalPos);
    // The desktop's Copy keys (Ctrl+C) pressed on the list, raised after
    // KeyDown: the list itself copies nothing.
    void CopyKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HoverSelect();
    void UpdateRowHeight();
    bool KeyboardContextMenu();

    QAbstractItemModel* model_ = nullptr;
    QStackedLayout* stack_;
    QTableView* report_;
    QListView* list_;
    TViewStyle style_ = TViewStyle::vsReport;
    const TImageList* largeImages_ = nullptr;
    const TImageList* smallImages_ = nullptr;
    QTimer* hoverTimer_;
    QAbstractItemView* hoverView_ = nullptr;
    QPoint hoverPos_;
};

} // namespace platform
