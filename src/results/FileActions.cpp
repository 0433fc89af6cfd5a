// What the user can do to a found file: open it, delete it.
#include "window/Unit3.h"

#include "platform/system/FileDelete.h"
#include "platform/widgets/MessageBox.h"
#include "platform/system/ShellOpen.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"

#include <QPersistentModelIndex>

void TForm3::ListView1DblClick() {
    const int row = ListView1->Selected();
    if (row < 0 || results_->FolderBytes(row).empty()) return;
    const std::string path = results_->FullPath(row);
    const int error = platform::ShellOpen(path);
    if (error == 0) return;
    QString text = QStringLiteral("No se pudo ejecutar la aplicación");
    // Where the system gives a reason no program could help, the box says it.
    if (error > 0) text += QStringLiteral("\n") + platform::SystemErrorText(error);
    platform::MessageBox(this, text, QStringLiteral("Error"), platform::MessageIcon::Warning,
                         platform::MessageButtons::Ok);
}

void TForm3::ListView1KeyDown(int Key, Qt::KeyboardModifiers /*Shift*/) {
    const int row = ListView1->Selected();
    if (row < 0 || results_->FolderBytes(row).empty()) return;
    const std::string path = results_->FullPath(row);
    if (Key != Qt::Key_Delete) return;

    // Rows keep arriving while the question is up, and a new run may clear
    // the list: the row is followed by identity, not by number.
    const QPersistentModelIndex asked(results_->index(row, 0));
    if (platform::MessageBox(this, QStringLiteral("Seguro que desea borrar el archivo"),
                             QStringLiteral("Borrar"), platform::MessageIcon::None,
                             platform::MessageButtons::YesNo) != QMessageBox::Yes)
        return;

    // The file first: the row goes only once the file is gone, so a file that
    // stays on disk never vanishes from the list.
    const int error = platform::DeleteFile(path);
    if (error == 0 || platform::FileIsGone(error)) {
        if (asked.isValid()) results_->RemoveRowAt(asked.row());
        return;
    }
    platform::MessageBox(
        this, QStringLiteral("No se pudo borrar el archivo\n") + platform::SystemErrorText(error),
        QStringLiteral("Borrar"), platform::MessageIcon::Warning, platform::MessageButtons::Ok);
}
