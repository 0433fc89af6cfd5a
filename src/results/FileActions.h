#pragma once

// What the user can do to a found file: open it, show it in its folder,
// copy its path, delete it, move it to the trash. Whatever asks a file
// system runs off the window's thread (a file on a network share whose
// server went away can keep a call waiting for ever), and acts only on the
// file the walk found: its folder is reached again from the start folder
// without following a link, and must be the folder the walk listed.

#include "platform/system/BackgroundCall.h"
#include "platform/system/FileOpener.h"
#include "platform/system/FolderReach.h"

#include <QPersistentModelIndex>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class ResultModel;

// What a file action needs of a row, copied on the window's thread so that
// the action can run on another.
struct FoundFile {
    std::string folder; // the folder cell: the folder's path, ending in "/"
    std::string name;   // the caption's bytes: the name, or what the user made of it
    platform::FolderOrigin origin;

    std::string Path() const { return folder + name; }
};

// How an action went.
struct ActionOutcome {
    // 0; an errno value; platform::kFolderChanged (the folder is not the one
    // the walk listed), platform::kNoProgram, platform::kNoTrash.
    int error = 0;
    QString reason;       // what the system said besides, when it said anything
    bool dropped = false; // the row was gone when the answer came: nothing was done with it
    platform::FileType unhandledType{}; // kNoProgram because no program opens files of this type
};

// The file the actions of `row` work on: its folder cell and its caption.
// Nothing when no row is given (-1) or the row has no folder cell.
std::optional<FoundFile> ActionFile(const ResultModel& model, int row);
// Its path alone, for copying it.
std::optional<std::string> ActionPath(const ResultModel& model, int row);

// Each of these starts its action on a thread of its own and returns at
// once. `done` runs on `context`'s thread with the outcome, unless `context`
// is gone by then; when `row` is gone by then (a new search cleared the
// list, the row was deleted) the outcome is dropped: nothing is done with
// it, and `done` hears so. `slow` runs there if the action has not
// answered after platform::kSlowCall.
using ActionDone = std::function<void(const ActionOutcome&)>;

// Opens the file with the desktop's default program: the type and the
// program are looked up off the window's thread, and the program is started
// (with the file's path) only once the folder was found unchanged, and only
// if the row is still there.
void OpenFoundFile(const QPersistentModelIndex& row, FoundFile file, QObject* context,
                   ActionDone done, std::function<void()> slow = {});

// Deletes the file for good. Once the file is gone (deleted now, or gone
// already), `row` leaves `model` if it is still there, and the outcome is 0;
// else the row stays, so a file that stays on disk never vanishes from the
// list. A folder that changed deletes nothing (kFolderChanged).
void DeleteFoundFile(ResultModel& model, const QPersistentModelIndex& row, FoundFile file,
                     QObject* context, ActionDone done, std::function<void()> slow = {});

// Moves the file into the desktop's trash; the row goes once it is there
// (or gone already), as with DeleteFoundFile. A disk without a trash leaves
// the file where it is (kNoTrash).
void TrashFoundFile(ResultModel& model, const QPersistentModelIndex& row, FoundFile file,
                    QObject* context, ActionDone done, std::function<void()> slow = {});

// Shows the file selected in the desktop's file manager; when no file
// manager takes the call, opens its folder (once found unchanged) with the
// folder's default program instead, looked up off the window's thread.
// Never waits: `done` gets 0 once either worked, else why the folder could
// not be opened, unless `context` is gone by then.
void ShowFoundFileInFolder(FoundFile file, QObject* context, ActionDone done,
                           std::function<void()> slow = {});

// Puts the file at `path` on the clipboard: its path as text, its URI for
// file managers to paste.
void CopyFoundFilePath(const std::string& path);
// The same for several files: one line and one URI each, in order.
void CopyFoundFilePaths(const std::vector<std::string>& paths);

// The same actions on the calling thread, which waits as long as the file's
// disk does (never the window's thread). Delete and trash say 0 once the
// file is gone.
ActionOutcome DeleteFileAsFound(const FoundFile& file);
ActionOutcome TrashFileAsFound(const FoundFile& file);
