/*
 * Acts on found files in two stages: a background call reaches the file's folder and does the slow
 * work, then an answer on the context's thread reports through done. The worker gets a FoundFile
 * copied from the model beforehand, so it never reads the model itself. Opening is split further,
 * into a plan made in the background and a launch in the answer. Showing a file asks the file
 * manager first and falls back to planning and launching an opener for the folder.
 */
#include "results/FileActions.h"

#include "platform/system/FileDelete.h"
#include "platform/system/FileManager.h"
#include "platform/system/FileTrash.h"
#include "platform/system/FileOpener.h"
#include "results/PathTransfer.h"
#include "results/ResultModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// A slash or a dot name would make folder plus name point elsewhere, as "../x" does, and a NUL
// would cut the name short in c_str().
bool IsOneName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The file's folder, reached and checked as FolderReach says; its name must
// be one name in it.
int ReachFile(const FoundFile& file, platform::UniqueFd& folder) {
    if (!IsOneName(file.name)) return EINVAL;
    return platform::ReachFoundFolder(file.folder, file.origin, folder);
}

// The opener for `path`, once `folder` (ending in "/") was found unchanged.
struct OpenPlan {
    ActionOutcome outcome;
    platform::FileOpener opener;
};

// When the folder can't be reached, the plan carries that error and a default opener, so callers
// must look at the error before launching.
OpenPlan PlanOpen(const std::string& folder, const platform::FolderOrigin& origin,
                  const std::string& path) {
    OpenPlan plan;
    platform::UniqueFd reached;
    plan.outcome.error = platform::ReachFoundFolder(folder, origin, reached);
    if (plan.outcome.error != 0) return plan;
    plan.opener = platform::FileOpener::For(path);
    plan.outcome = {plan.opener.Error(), plan.opener.Reason(), false, plan.opener.UnhandledType()};
    return plan;
}

ActionOutcome Launched(platform::FileOpener& opener) {
    const int error = opener.Launch();
    return {error, error != 0 ? opener.Reason() : QString()};
}

// The answer of a delete or a trash: the row goes once the file is gone.
ActionDone RemoveWhenGone(ResultModel& model, const QPersistentModelIndex& row, ActionDone done) {
    // The answer may come after the model is destroyed or its rows have moved. The QPointer then
    // reads null, and the persistent index follows its row: asked for at row 7, with two rows
    // above it removed since, it takes out row 5.
    return [model = QPointer<ResultModel>(&model), row,
            done = std::move(done)](const ActionOutcome& outcome) {
        if (!row.isValid()) {
            // The user moved on: a new search, the row deleted.
            done({outcome.error, outcome.reason, true});
            return;
        }
        if (outcome.error == 0 && model) model->RemoveRowAt(row.row());
        done(outcome);
    };
}

} // namespace

std::optional<FoundFile> ActionFile(const ResultModel& model, int row) {
    if (row < 0 || row >= model.rowCount() || model.FolderBytes(row).empty()) return std::nullopt;
    FoundFile file;
    file.folder = std::string(model.FolderBytes(row));
    const std::string path = model.FullPath(row);
    // FullPath starts with the folder cell, whose final slash counts in its length: "/home/ana/"
    // is 10 bytes, so "/home/ana/a.txt" leaves "a.txt".
    file.name = path.substr(file.folder.size());
    file.origin = model.FolderOriginOf(row);
    return file;
}

std::optional<std::string> ActionPath(const ResultModel& model, int row) {
    if (row < 0 || model.FolderBytes(row).empty()) return std::nullopt;
    return model.FullPath(row);
}

ActionOutcome DeleteFileAsFound(const FoundFile& file) {
    platform::UniqueFd folder;
    // A failure to reach the folder is returned as it stands, and the row then stays; FileIsGone
    // judges only the removal itself.
    if (const int error = ReachFile(file, folder); error != 0) return {error, {}};
    // The name is looked up in the open folder, so a path renamed since the check can't lead to
    // another one. With flags 0 a directory is refused, and a link is removed itself, not its
    // target.
    if (::unlinkat(folder.get(), file.name.c_str(), 0) == 0) return {};
    // Kept before FileIsGone or the closing of the folder can overwrite errno.
    const int error = errno;
    // Nothing by that name in the folder the walk listed: gone already.
    return {platform::FileIsGone(error) ? 0 : error, {}};
}

ActionOutcome TrashFileAsFound(const FoundFile& file) {
    platform::UniqueFd folder;
    if (const int error = ReachFile(file, folder); error != 0) return {error, {}};
    ActionOutcome outcome;
    outcome.error = platform::TrashFile(file.Path(), outcome.reason);
    // Clears the reason along with the error, so a file already gone reads as plain success.
    if (platform::FileIsGone(outcome.error)) outcome = {};
    return outcome;
}

void OpenFoundFile(const QPersistentModelIndex& row, FoundFile file, QObject* context,
                   ActionDone done, std::function<void()> slow) {
    platform::RunInBackground(
        context,
        [file = std::move(file)] {
            if (!IsOneName(file.name)) return OpenPlan{{EINVAL, {}}, {}};
            return PlanOpen(file.folder, file.origin, file.Path());
        },
        [row, done = std::move(done)](OpenPlan plan) {
            // Asked for a row that is gone: nothing is started so late.
            if (!row.isValid()) {
                plan.outcome.dropped = true;
            } else if (plan.outcome.error == 0) {
                // The row can be tested only here, on the context's thread, so the launch waits
                // for the answer instead of running in the worker.
                plan.outcome = Launched(plan.opener);
            }
            done(plan.outcome);
        },
        std::move(slow))
        .Detach();
}

void DeleteFoundFile(ResultModel& model, const QPersistentModelIndex& row, FoundFile file,
                     QObject* context, ActionDone done, std::function<void()> slow) {
    platform::RunInBackground(
        context, [file = std::move(file)] { return DeleteFileAsFound(file); },
        RemoveWhenGone(model, row, std::move(done)), std::move(slow))
        .Detach();
}

void TrashFoundFile(ResultModel& model, const QPersistentModelIndex& row, FoundFile file,
                    QObject* context, ActionDone done, std::function<void()> slow) {
    platform::RunInBackground(
        context, [file = std::move(file)] { return TrashFileAsFound(file); },
        RemoveWhenGone(model, row, std::move(done)), std::move(slow))
        .Detach();
}

void ShowFoundFileInFolder(FoundFile file, QObject* context, ActionDone done,
                           std::function<void()> slow) {
    // The URI is ASCII: every other byte is percent-encoded.
    const std::string uri = FileUri(file.Path());
    // The file manager's reply may come after the context is gone, so the fallback looks at a
    // pointer that turns null with it.
    QPointer<QObject> owner(context);
    platform::ShowItems(
        QStringList{QString::fromLatin1(uri.data(), static_cast<qsizetype>(uri.size()))}, context,
        [owner, file = std::move(file), done = std::move(done),
         slow = std::move(slow)](bool shown) mutable {
            if (shown) {
                done({});
                return;
            }
            if (!owner) return;
            // Detached: the answer goes to `owner` as long as it lives.
            platform::RunInBackground(
                owner.data(),
                [folder = file.folder, origin = file.origin] {
                    // The folder text ends in a slash, so ContainingFolder only strips that:
                    // "/home/ana/" gives "/home/ana", not "/home".
                    return PlanOpen(folder, origin, ContainingFolder(folder));
                },
                [done = std::move(done)](OpenPlan plan) {
                    if (plan.outcome.error == 0) plan.outcome = Launched(plan.opener);
                    done(plan.outcome);
                },
                std::move(slow))
                .Detach();
        });
}

void CopyFoundFilePath(const std::string& path) {
    CopyFoundFilePaths({path});
}

void CopyFoundFilePaths(const std::vector<std::string>& paths) {
    // The clipboard takes ownership of the QMimeData, so nothing here deletes it.
    QGuiApplication::clipboard()->setMimeData(PathsMimeData(paths, PathUse::Clipboard));
}
