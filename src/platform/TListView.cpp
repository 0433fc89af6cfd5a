#include "platform/TListView.h"

#include <QAbstractItemModel>
#include <QVBoxLayout>

namespace platform {

TListView::TListView(QWidget* parent) : QWidget(parent), report_(new QTreeView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(report_);
    // Equal rows let the view place a million of them without measuring each.
    report_->setUniformRowHeights(true);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setAllColumnsShowFocus(true);
    report_->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TListView::SetModel(QAbstractItemModel* model) {
    model_ = model;
    report_->setModel(model);
}

void TListView::ScrollToLastRow() {
    // The last row is always at the bottom: scrolling to the end needs no
    // row lookup, so it stays cheap however many rows there are.
    if (model_ && model_->rowCount() > 0) report_->scrollToBottom();
}

} // namespace platform
