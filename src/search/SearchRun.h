#pragma once

#include "search/SearchActions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// One press of "Buscar": its worker's stream to the window and its own stop
// tokens, so that nothing a later run does can revive an earlier one.
//
// How a run ends, besides running out of folders:
//  - Stop() ("Detener busqueda"): the walk enters no further folder but
//    finishes the listings on its path, and what it still finds is shown.
//  - Abandon() (a new "Buscar", or the window closing): as Stop(), and its
//    listings end at their next entry, and nothing more of it is shown.
// SearchRunning (shared with the window) is a third, older switch: the walk
// also enters no folder while it is down.
class SearchRun {
public:
    // Any thread; returns at once.
    void Stop();
    // Any thread; returns at once. Once it has returned, nothing of this run
    // reaches the window or the count, whatever its worker is doing.
    void Abandon();

    bool Stopped() const { return stopped_.load(); }
    // For the worker's listings (see platform::SetListingAbortFlag).
    const std::atomic<bool>& AbandonedFlag() const { return abandoned_; }

    ActionQueue& Actions() { return actions_; }
    const ActionQueue& Actions() const { return actions_; }

    // Called once the worker has issued its last action and is ending.
    void MarkDone();
    bool WaitDone(std::chrono::milliseconds timeout);
    bool Done() const;

private:
    // Raised by Stop() and Abandon(); the walk enters no further folder,
    // and a worker that has not begun yet does not raise SearchRunning.
    std::atomic<bool> stopped_{false};
    // Raised by Abandon() alone; ends every listing of the worker at its
    // next entry, so a closing window need not wait for a huge folder.
    std::atomic<bool> abandoned_{false};
    ActionQueue actions_; // discarded by Abandon()

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false; // guarded by mutex_
};
