#pragma once

#include "search/SearchFields.h"

#include <atomic>
#include <cstdint>

// The helper count that leaves it to the walk: one helper thread per core
// this process may run on beyond the walk's own (none on one core).
inline constexpr int kAutomaticHelpers = -1;

// The state a search shares with the window that owns it. The engine reads
// and writes it only through these references and never names the
// window's variables, so it runs the same under a test as under the window.
// Every referent must outlive the runs that use it. The helper count is a
// copy: whoever starts the run chooses it.
struct SearchShared {
    // SearchRunning: raised by the worker as its run begins, cleared by
    // "Detener busqueda"; while it is down the walk enters no folder.
    std::atomic<bool>& searchRunning;
    // SizeFilterOn: while it is up, only files larger than the threshold
    // are listed.
    const std::atomic<bool>& sizeFilterOn;
    // FoundCount: the current run's completed rows.
    std::atomic<std::int32_t>& foundCount;
    // BusyTick: behind the busy gauge; the worker sets it to 0 as it begins.
    std::atomic<std::int32_t>& busyTick;
    // The mask and start folder (read once per run) and the threshold (read
    // afresh for every file).
    const SearchFields& fields;
    // How many helper threads read file sizes ahead of the walk (see
    // SizeReadAhead.h): 0, the walk reads every size itself; more than the
    // walk can use are not started. Read as each walk begins.
    int readAheadHelpers = kAutomaticHelpers;
};
