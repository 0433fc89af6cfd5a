#pragma once

#include "search/SearchRun.h"
#include "search/SearchShared.h"

#include <functional>
#include <string>

// The folder search of one run, on the calling thread: walks `dir` (with or
// without its trailing "/") and, when `recursive`, every folder below it,
// each folder's subfolders first, then its own files that match `mask`
// (and, with the size filter on, are larger than the threshold). Every
// effect goes to the run's action stream and to `shared.foundCount`.
void WalkFolder(SearchRun& run, const SearchShared& shared, std::string dir,
                const std::string& mask, bool recursive);

// How many helper threads read file sizes ahead of the walk (see
// SizeReadAhead.h). A negative count (the default): one per core this
// process may run on, beyond the walk's own, so a process bound to one core
// has none; 0: the walk reads every size itself. Read as each walk begins.
void SetReadAheadHelpers(int count);
int ReadAheadHelpers();

// Test hook: called on the walking thread with the name of each result row
// that is complete, just before it is handed to the window and counted. Set
// it only while no walk runs.
using CompletedRowHook = std::function<void(const std::string& name)>;
void SetCompletedRowHook(CompletedRowHook hook);
