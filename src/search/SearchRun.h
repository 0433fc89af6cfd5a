#pragma once

#include "search/RunTokens.h"
#include "search/ActionQueue.h"
#include "search/WalkReport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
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

    bool Stopped() const { return tokens_->Stopped(); }
    // For the worker's listings (see platform::SetListingAbortFlag).
    const std::atomic<bool>& AbandonedFlag() const { return tokens_->AbandonedFlag(); }
    // The stop tokens themselves, for what of the walk may outlast the run.
    const std::shared_ptr<RunTokens>& Tokens() const { return tokens_; }

    ActionQueue& Actions() { return actions_; }
    const ActionQueue& Actions() const { return actions_; }
    // What the walk could not do that the window does not show.
    WalkReport& Report() { return report_; }
    const WalkReport& Report() const { return report_; }

    // Called once the worker has issued its last action and is ending.
    void MarkDone();
    bool WaitDone(std::chrono::milliseconds timeout);
    bool Done() const;

private:
    // Stopped: raised by Stop() and Abandon(); the walk enters no further
    // folder, and a worker that has not begun yet does not raise
    // SearchRunning. Abandoned: raised by Abandon() alone; ends every
    // listing of the worker at its next entry, so a closing window need not
    // wait for a huge folder.
    const std::shared_ptr<RunTokens> tokens_ = std::make_shared<RunTokens>();
    ActionQueue actions_; // discarded by Abandon()
    WalkReport report_;

    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false; // guarded by mutex_
};
