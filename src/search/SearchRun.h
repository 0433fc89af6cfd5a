#pragma once

#include "search/SearchActions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// One press of "Buscar": its worker's output and its own cancel token, so a
// later run never revives an earlier one.
struct SearchRun {
    std::atomic<bool> cancelled{false}; // enter no further folder
    std::atomic<bool> quit{false};      // stop at the next entry: the window is closing
    ActionQueue actions;

    void MarkDone();
    bool WaitDone(std::chrono::milliseconds timeout);
    bool Done() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
};

// The run whose worker is the calling thread, or null on any other thread.
SearchRun* CurrentRun();
void SetCurrentRun(SearchRun* run);

// Test hook: called on the worker's thread with the name of each result row
// that is complete, just before it is handed to the window and counted. Set
// it only while no worker runs.
using CompletedRowHook = std::function<void(const std::string& name)>;
void SetCompletedRowHook(CompletedRowHook hook);
