#pragma once

#include "search/AheadListing.h"
#include "search/RunTokens.h"

#include "platform/system/EntryListing.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Lists folders ahead of the walk, on threads of its own, so that on a file
// system whose every call waits for a server many listings are in flight at
// once, while the walk still enters every folder itself, in its own order.
// The walk says which subfolders it will enter (Queue); a thread opens each
// by its path, reads it whole (platform::KeepListing) and queues that
// folder's own subfolders before everything else queued, so the folders the
// walk enters next go first. The walk takes a folder's listing as it enters
// it (Take): only when it is that very folder (device and inode), read
// whole; else it lists the folder itself, as it does without threads.
// Each folder read is then queued to have the sizes of its files the walk
// will examine (those `mask` matches) read, in listing order, into its
// listing (AheadListing), which the walk waits on when it comes to those
// files: a folder's files come after its whole subtree, so on such a file
// system most are read by then. A thread takes, in turn: the sizes the walk
// waits for, the next folder to list (quick, and it shows early which
// folders take long), the sizes of the folder with the most entries left.
// At most SizeReadAhead::kReadersPerFolder read in one folder at once.
// A stop or an abandon ends every listing and size read at its next entry,
// and no new one begins. Each thread holds one folder open at a time, and
// only while it reads it (readers of one folder share it); listings kept
// for the walk hold no descriptor.
class FolderReadAhead {
public:
    using Listing = std::shared_ptr<AheadListing>;

    // Starts up to `threads` threads (none for 0: Take then always says
    // "list it yourself"), at most `held`, so they hold at most that many
    // folders open. Each file's size is read `reads` times (1, or
    // SizeReadAhead::kMaxReads) until SetReads says otherwise.
    FolderReadAhead(int threads, std::shared_ptr<RunTokens> tokens, std::size_t held,
                    std::string_view mask, int reads);
    // Ends the threads: joins them, or leaves one stuck in a call to a dead
    // mount after a stop to end on its own when the kernel lets it go.
    ~FolderReadAhead();
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;

    std::size_t Threads() const { return threads_.size(); }

    // The folder at `path` (ending in "/"), which is `device` and `inode`,
    // has the subfolders `names[0, count)`, which the walk enters next, in
    // that order.
    void Queue(const std::string& path, dev_t device, ino_t inode, const std::string* names,
               std::size_t count);
    // How many times each file's size is read in the folders read from now.
    void SetReads(int reads);
    // The listing of the folder at `path` the walk has just opened as
    // `device` and `inode`, when one was read ahead; waits for one being
    // read until the run is stopped. Null: the walk lists it itself.
    Listing Take(const std::string& path, dev_t device, ino_t inode);
    // The process is out of descriptors: the threads read nothing more in
    // this walk, and this returns once none holds a folder open (or one is
    // left stuck in a dead mount), so the walk has theirs to retry with.
    void Halt();

private:
    struct State;

    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
};

// Test hook: called on a read-ahead thread with a folder's path just before
// it opens and lists it (`sizes` false), and just before it begins to read
// sizes there (`sizes` true). It may be set while threads read: the change
// waits for calls under way, and the hook set before is not called after.
using ListAheadHook = std::function<void(const std::string& path, bool sizes)>;
void SetListAheadHook(ListAheadHook hook);
