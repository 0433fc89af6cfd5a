#pragma once

// Watching a walk from a test, with or without a window: holding its thread
// at a chosen point, the folders on its path, and its row stream as text.

#include "search/ActionQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Holds a thread at a chosen point until the test lets it go.
class ThreadGate {
public:
    ~ThreadGate() { Release(); }
    // On the thread to hold: returns once Release() is called.
    void Wait();
    // Whether a thread came to Wait().
    bool Reached() const;
    // Waits at most `timeout` for a thread to come to Wait().
    bool WaitReached(std::chrono::milliseconds timeout);
    void Release();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// Sets how many helper threads read sizes ahead of the walks that begin
// while it exists; the automatic count again when it goes away.
class ScopedReadAheadHelpers {
public:
    explicit ScopedReadAheadHelpers(int count);
    ~ScopedReadAheadHelpers();
    ScopedReadAheadHelpers(const ScopedReadAheadHelpers&) = delete;
    ScopedReadAheadHelpers& operator=(const ScopedReadAheadHelpers&) = delete;
};

// The folders from `folder` up to `top`, both ending in "/": its parent
// first, `top` last; empty when `folder` is `top`.
std::vector<std::string> FoldersAbove(std::string folder, const std::string& top);

// A batch's actions as texts, in the order issued: "clear", "status TEXT",
// "count N", "idle", and the rows either as ranges ("rows 0-2") or one text
// each ("row NAME in FOLDER size N", the cells it has).
enum class RowsAs { Ranges, EachRow };
std::vector<std::string> ActionTexts(const ActionBatch& batch, RowsAs rows);

} // namespace testsupport
