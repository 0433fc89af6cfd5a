#include "results/FileActions.h"

#include "platform/system/FileDelete.h"
#include "platform/system/ShellOpen.h"
#include "results/ResultModel.h"

#include <QPersistentModelIndex>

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
