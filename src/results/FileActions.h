#pragma once

// What the user can do to a found file: open it, show it in its folder,
// copy its path, delete it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QPersistentModelIndex;
class ResultModel;

// The path the file actions of `row` work on: its folder cell and its
// caption. Nothing when no row is given (-1) or the row has no folder cell.
std::optional<std::string> ActionPath(const ResultModel& model, int row);

// Opens the file at `path` with the desktop's default program for it.
// Returns 0, or why not: an errno value, or platform::kNoProgram.
int OpenFoundFile(const std::string& path);

// Deletes the file at `path` for good. Once the file is gone (deleted now,
// or gone already), removes `row` from the model if the row is still there,
// and returns 0; else returns the errno and the row stays, so a file that
// stays on disk never vanishes from the list.
int DeleteFoundFile(ResultModel& model, const QPersistentModelIndex& row, const std::string& path);

// Shows the file at `path` selected in the desktop's file manager; when no
// file manager takes the call, opens its folder with the folder's default
// program instead. Never waits: `done` gets 0 once either worked, else why
// the folder could not be opened (as OpenFoundFile says), unless `context`
// is gone by then.
void ShowFoundFileInFolder(const std::string& path, QObject* context,
                           std::function<void(int error)> done);

// Puts the file at `path` on the clipboard: its path as text, its URI for
// file managers to paste.
void CopyFoundFilePath(const std::string& path);
// The same for several files: one line and one URI each, in order.
void CopyFoundFilePaths(const std::vector<std::string>& paths);
