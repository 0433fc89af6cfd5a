#pragma once

// Watching a walk from a test, with or without a window: holding its thread
// at a chosen point, the folders on its path, and its row stream as text.

#include "search/ActionQueue.h"

#include <sys/resource.h>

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

// UndefinedBehaviorSanitizer checks some of its own reads through a pipe,
// and takes a failure to make one, with the descriptor table full, for a
// bad object: the tests that fill the table do not run under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerNeedsDescriptors = true;
#else
inline constexpr bool kSanitizerNeedsDescriptors = false;
#endif

// While it exists, the process's descriptor table is full but for `free`
// numbers: the rest hold copies of /dev/null, up to a limit of a few
// hundred. In the test's own process, as ThreadSanitizer starts no thread
// in a child forked from one that had threads.
class ScarceDescriptors {
public:
    explicit ScarceDescriptors(int free);
    ~ScarceDescriptors();
    ScarceDescriptors(const ScarceDescriptors&) = delete;
    ScarceDescriptors& operator=(const ScarceDescriptors&) = delete;

private:
    rlimit saved_{};
    std::vector<int> copies_;
};

// The folders from `folder` up to `top`, both ending in "/": its parent
// first, `top` last; empty when `folder` is `top`.
std::vector<std::string> FoldersAbove(std::string folder, const std::string& top);

// A batch's actions as texts, in the order issued: "clear", "status TEXT",
// "count N", "idle", and the rows either as ranges ("rows 0-2") or one text
// each ("row NAME in FOLDER size N", the cells it has). `runFolders` holds
// the folder nodes of the run's earlier batches and gains the batch's; the
// overload without it is for a run's first batch.
enum class RowsAs { Ranges, EachRow };
std::vector<std::string> ActionTexts(const ActionBatch& batch, RowsAs rows, FolderTree& runFolders);
std::vector<std::string> ActionTexts(const ActionBatch& batch, RowsAs rows);

// The texts of a batch's folder cells, in order; `runFolders` as above.
std::vector<std::string> FolderCellTexts(const ActionBatch& batch, FolderTree& runFolders);

} // namespace testsupport
