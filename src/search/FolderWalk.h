#pragma once

#include "search/SearchRun.h"
#include "search/SearchShared.h"

#include <functional>
#include <string>

// The folder search of one run, on the calling thread: walks `dir` (with or
// without its trailing "/") and, when `recursive`, every folder below it,
// each folder's subfolders first, then its own files that match `mask`
// (and, with the size filter on, are larger than the threshold), with
// `shared.readAheadHelpers` helper threads reading the sizes. Every effect
// goes to the run's action stream and to `shared.foundCount`; what it
// could not do or skipped, to the run's report.
void WalkFolder(SearchRun& run, const SearchShared& shared, std::string dir,
                const std::string& mask, bool recursive);

// Test hook: called on the walking thread with the name of each result row
// that is complete, just before it is handed to the window and counted. Set
// it only while no walk runs.
using CompletedRowHook = std::function<void(const std::string& name)>;
void SetCompletedRowHook(CompletedRowHook hook);
