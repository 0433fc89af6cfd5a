#include "results/FileActions.h"

#include "platform/system/FileDelete.h"
#include "platform/system/FileManager.h"
#include "platform/system/ShellOpen.h"
#include "results/PathTransfer.h"
#include "results/ResultModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPersistentModelIndex>

#include <utility>

std::optional<std::string> ActionPath(const ResultModel& model, int row) {
    if (row < 0 || model.FolderBytes(row).empty()) return std::nullopt;
    return model.FullPath(row);
}

int OpenFoundFile(const std::string& path) {
    return platform::ShellOpen(path);
}

int DeleteFoundFile(ResultModel& model, const QPersistentModelIndex& row, const std::string& path) {
    const int error = platform::DeleteFile(path);
    if (error != 0 && !platform::FileIsGone(error)) return error;
    if (row.isValid()) model.RemoveRowAt(row.row());
    return 0;
}

void ShowFoundFileInFolder(const std::string& path, QObject* context,
                           std::function<void(int error)> done) {
    // The URI is ASCII: every other byte is percent-encoded.
    const std::string uri = FileUri(path);
    platform::ShowItems(
        QStringList{QString::fromLatin1(uri.data(), static_cast<qsizetype>(uri.size()))}, context,
        [folder = ContainingFolder(path), done = std::move(done)](bool shown) {
            done(shown ? 0 : platform::ShellOpen(folder));
        });
}

void CopyFoundFilePath(const std::string& path) {
    CopyFoundFilePaths({path});
}

void CopyFoundFilePaths(const std::vector<std::string>& paths) {
    QGuiApplication::clipboard()->setMimeData(PathsMimeData(paths, PathUse::Clipboard));
}
