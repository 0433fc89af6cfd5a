// The handlers of TForm3 that serve the result list ListView1: icons,
// sorting, the focused-row highlight, opening and deleting a found file,
// copying paths, the row's menu and the list's.
#include "window/Unit3.h"

#include "platform/system/FileDelete.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"
#include "results/FileActions.h"
#include "results/ResultLook.h"
#include "results/ResultModel.h"
#include "results/ResultSort.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPersistentModelIndex>

#include <utility>
#include <vector>

void TForm3::AttachSystemImageLists() {
    ListView1->SetLargeImages(&platform::SystemImageList(true));
    ListView1->SetSmallImages(&platform::SystemImageList(false));
}

int TForm3::lvwFilesGetImageIndex(int row) const {
    return RowIconIndex(*results_, row);
}

void TForm3::ListView1ColumnClick(int column) {
    SortColumn.store(column);
    // The order ListView1Compare gives, stably.
    results_->Reorder(SortOrder(*results_, column));
}

int TForm3::ListView1Compare(int row1, int row2) const {
    return CompareRows(*results_, row1, row2, SortColumn.load());
}

void TForm3::ListView1CustomDrawSubItem(int /*row*/, int /*subItem*/, unsigned state,
                                        platform::TCustomDrawCanvas& canvas) {
    SetCellLook(state, canvas);
}

void TForm3::ListView1DblClick() {
    const std::optional<std::string> path = ActionPath(*results_, ListView1->Selected());
    if (!path) return;
    const int error = OpenFoundFile(*path);
    if (error == 0) return;
    QString text = QStringLiteral("No se pudo ejecutar la aplicación");
    // Where the system gives a reason no program could help, the box says it.
    if (error > 0) text += QStringLiteral("\n") + platform::SystemErrorText(error);
    platform::MessageBox(this, text, QStringLiteral("Error"), platform::MessageIcon::Warning,
                         platform::MessageButtons::Ok);
}

void TForm3::ListView1KeyDown(int Key, Qt::KeyboardModifiers /*Shift*/) {
    const int row = ListView1->Selected();
    const std::optional<std::string> path = ActionPath(*results_, row);
    if (!path || Key != Qt::Key_Delete) return;

    // Rows keep arriving while the question is up, and a new run may clear
    // the list: the row is followed by identity, not by number.
    const QPersistentModelIndex asked(results_->index(row, 0));
    if (platform::MessageBox(this, QStringLiteral("Seguro que desea borrar el archivo"),
                             QStringLiteral("Borrar"), platform::MessageIcon::None,
                             platform::MessageButtons::YesNo) != QMessageBox::Yes)
        return;

    const int error = DeleteFoundFile(*results_, asked, *path);
    if (error == 0) return;
    platform::MessageBox(
        this, QStringLiteral("No se pudo borrar el archivo\n") + platform::SystemErrorText(error),
        QStringLiteral("Borrar"), platform::MessageIcon::Warning, platform::MessageButtons::Ok);
}

void TForm3::CreateRowMenu() {
    // Ctrl+S anywhere in the window.
    saveListAction_ = new QAction(QStringLiteral("&Guardar lista…"), this);
    saveListAction_->setShortcut(QKeySequence::Save);
    connect(saveListAction_, &QAction::triggered, this, [this] { SaveListClick(); });
    addAction(saveListAction_);

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("RowMenu"));
    rowMenu_->addAction(QStringLiteral("&Abrir"), this,
                        [this] { RunOnMenuRow(&TForm3::ListView1DblClick); });
    rowMenu_->addAction(QStringLiteral("Abrir la &carpeta contenedora"), this,
                        [this] { RunOnMenuRow(&TForm3::ShowFolderItemClick); });
    rowMenu_->addAction(QStringLiteral("&Copiar ruta"), this,
                        [this] { RunOnMenuRow(&TForm3::CopyPathItemClick); });
    rowMenu_->addSeparator();
    rowMenu_->addAction(QStringLiteral("&Borrar…"), this,
                        [this] { RunOnMenuRow(&TForm3::DeleteItemClick); });
    rowMenu_->addSeparator();
    rowMenu_->addAction(saveListAction_);
    connect(ListView1, &platform::TListView::ContextMenu, this,
            [this](int row, QPoint globalPos) { ListView1ContextPopup(row, globalPos); });

    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("ListMenu"));
    listMenu_->addAction(saveListAction_);
    connect(ListView1, &platform::TListView::EmptyAreaMenu, this,
            [this](QPoint globalPos) { listMenu_->popup(globalPos); });
    connect(ListView1, &platform::TListView::CopyKey, this, [this] { ListView1CopyKey(); });
}

void TForm3::ListView1ContextPopup(int row, QPoint globalPos) {
    // Rows keep arriving while the menu is up: it follows its row by
    // identity, and acts on nothing once a new run has cleared the list.
    menuRow_ = QPersistentModelIndex(results_->index(row, 0));
    rowMenu_->popup(globalPos);
}

void TForm3::RunOnMenuRow(void (TForm3::*handler)()) {
    if (!menuRow_.isValid()) return;
    // The actions work on the selected row, as the double-click and the
    // Delete key do: make it the menu's row again.
    ListView1->Selection()->setCurrentIndex(results_->index(menuRow_.row(), 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    (this->*handler)();
}

void TForm3::DeleteItemClick() {
    ListView1KeyDown(Qt::Key_Delete, Qt::NoModifier);
}

void TForm3::ShowFolderItemClick() {
    const std::optional<std::string> path = ActionPath(*results_, ListView1->Selected());
    if (!path) return;
    ShowFoundFileInFolder(*path, this, [this](int error) {
        if (error == 0) return;
        QString text = QStringLiteral("No se pudo abrir la carpeta contenedora");
        if (error > 0) text += QStringLiteral("\n") + platform::SystemErrorText(error);
        platform::MessageBox(this, text, QStringLiteral("Error"), platform::MessageIcon::Warning,
                             platform::MessageButtons::Ok);
    });
}

void TForm3::CopyPathItemClick() {
    if (const std::optional<std::string> path = ActionPath(*results_, ListView1->Selected()))
        CopyFoundFilePath(*path);
}

void TForm3::ListView1CopyKey() {
    std::vector<std::string> paths;
    for (const int row : ListView1->SelectedRows())
        if (std::optional<std::string> path = ActionPath(*results_, row))
            paths.push_back(std::move(*path));
    // With nothing selected the clipboard keeps what it has.
    if (!paths.empty()) CopyFoundFilePaths(paths);
}
