#include "search/FolderReadAhead.h"

#include "search/SizeReadAhead.h"

#include "platform/system/HeldFolder.h"
#include "platform/system/Logging.h"
#include "platform/system/TThread.h"

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

namespace {

// Folders queued, being read or read and not yet taken: far more than the
// threads keep in flight, so they always find work near the walk, and a
// bound on the memory a walk stopped early leaves behind.
constexpr std::size_t kFoldersAhead = 4096;
// Entries kept for the walk at most: threads wait once this many are read
// and not yet taken (a few dozen megabytes of names at most).
constexpr std::size_t kEntriesAhead = std::size_t{1} << 18;
// How many folders above a folder read ahead are checked for being that
// same folder: a file system that shows a link to a folder above as a
// folder would have the threads read ahead down that loop for ever. The
// walk itself never enters such a folder, so one missed further up only
// costs a few listings before a path grows too long to open.
constexpr std::size_t kLoopSpan = 16;

// Tests set the hook while threads may be reading: calls hold the lock
// shared, so a change waits for those under way and the old hook (and what
// it refers to) is never called once the change returns.
std::atomic<bool> gHookSet{false};
std::shared_mutex gHookLock;
ListAheadHook gHook;

void CallListAheadHook(const std::string& path, bool sizes) {
    if (!gHookSet.load(std::memory_order_acquire)) return;
    const std::shared_lock lock(gHookLock);
    if (gHook) gHook(path, sizes);
}

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

// The folders just above one queued, nearest first.
using Lineage = std::vector<FolderId>;

} // namespace

struct FolderReadAhead::State {
    State(std::shared_ptr<RunTokens> runTokens, std::string_view filesMask, int readsEach)
        : tokens(std::move(runTokens)), mask(std::make_shared<const platform::Wildcard>(filesMask)),
          reads(readsEach) {}

    // A listing whose files' sizes are to be read, where it is, and its
    // folder while anyone reads there (opened again by its path after the
    // listing, so the folders listed ahead hold no descriptor).
    struct Sizing {
        Listing listing;
        std::string path;
        std::weak_ptr<const platform::UniqueFd> folder;
    };
    struct Item {
        enum class Is : std::uint8_t { Queued, Reading, Read };
        Is is = Is::Queued;
        std::list<std::string>::iterator inQueue;
        Listing listing; // once read: null when it could not be read whole
        std::shared_ptr<const Lineage> above;
    };

    // Queues the subfolders `names[0, count)` of the folder at `parent`
    // before everything else queued, in their order (under `mutex`).
    void QueueLocked(const std::string& parent, const std::shared_ptr<const Lineage>& above,
                     const std::string* names, std::size_t count);
    // Reads the folder at `path`: its listing and subfolders, and what is
    // above them; nothing when it cannot be read whole.
    void ReadOne(const std::string& path, const Lineage& above, Listing& listing,
                 std::vector<std::string>& subfolders, std::shared_ptr<const Lineage>& mine) const;
    // Lists the next folder queued (under `lock`, released meanwhile) and
    // queues its sizes to be read.
    void ListNext(std::unique_lock<std::mutex>& lock);
    using SizingQueue = std::multimap<std::size_t, Sizing, std::greater<>>;
    // Listings whose sizes another reader may join (under `mutex`): the one
    // the walk waits for, if any; the largest, whose reads take longest
    // (lookups in one folder may be answered one at a time). Null: none.
    Sizing* Wanted();
    Sizing* Largest();
    bool Joinable(const Sizing& job) const {
        // Readers in it, its promise of one aside.
        return job.listing->Unclaimed() > 0 &&
               job.listing->Readers() - 1 < SizeReadAhead::kReadersPerFolder;
    }
    // Every entry of `at` is claimed: its promise of a reader is kept by
    // those in it, and nobody joins it any more.
    SizingQueue::iterator Drop(SizingQueue::iterator at);
    // Joins the readers of `queued` (under `lock`, released meanwhile), reads
    // its sizes until every entry is claimed, the run stops or the threads
    // are halted, then leaves it.
    void ReadSizes(const Sizing& queued, std::unique_lock<std::mutex>& lock);
    bool MayList() const { return !queue.empty() && entriesKept < kEntriesAhead; }
    void Run();

    const std::shared_ptr<RunTokens> tokens;
    const std::shared_ptr<const platform::Wildcard> mask; // the files whose sizes are read
    std::atomic<int> reads;
    std::mutex mutex;
    std::condition_variable wake; // work queued or room made; a thread ended
    std::list<std::string> queue; // paths, the next to read first
    std::unordered_map<std::string, Item> items;
    SizingQueue sizing; // by their entries, the largest first
    std::unordered_map<const AheadListing*, SizingQueue::iterator> sizingOf;
    // The listing the walk waits for, told by the walk (AheadListing::Await).
    const std::shared_ptr<std::atomic<const AheadListing*>> wanted =
        std::make_shared<std::atomic<const AheadListing*>>(nullptr);
    std::size_t entriesKept = 0;
    int running = 0;
    std::atomic<bool> quit{false}; // set under `mutex`; read by a size read too
};

void FolderReadAhead::State::QueueLocked(const std::string& parent,
                                         const std::shared_ptr<const Lineage>& above,
                                         const std::string* names, std::size_t count) {
    auto at = queue.begin();
    for (std::size_t i = 0; i < count; ++i) {
        std::string path = parent + names[i] + '/';
        if (const auto known = items.find(path); known != items.end()) {
            // Queued earlier behind others: it is needed sooner now.
            Item& item = known->second;
            if (item.is != Item::Is::Queued) continue;
            if (item.inQueue == at) {
                ++at;
            } else {
                queue.splice(at, queue, item.inQueue);
            }
            continue;
        }
        if (items.size() >= kFoldersAhead) return;
        const auto inQueue = queue.insert(at, path);
        items.emplace(std::move(path), Item{Item::Is::Queued, inQueue, {}, above});
    }
}

void FolderReadAhead::State::ReadOne(const std::string& path, const Lineage& above,
                                     Listing& listing, std::vector<std::string>& subfolders,
                                     std::shared_ptr<const Lineage>& mine) const {
    CallListAheadHook(path, false);
    // Without its "/", so a link in its place is not followed.
    const std::string at = path.substr(0, path.size() - 1);
    const platform::HeldFolder folder = platform::OpenSubfolder(AT_FDCWD, at.c_str());
    if (!folder.valid()) return;
    const FolderId id{folder.device, folder.inode};
    if (std::find(above.begin(), above.end(), id) != above.end()) return;
    auto kept = std::make_shared<AheadListing>();
    kept->device = folder.device;
    kept->inode = folder.inode;
    if (!platform::KeepListing(folder.fd.get(), tokens->StoppedFlag(), *kept)) return;
    kept->ReadFilesOf(mask, reads.load(std::memory_order_relaxed), wanted);
    for (const platform::KeptEntry& e : kept->entries) {
        if (!platform::IsDotOrEmpty(e.name) && (e.attr & platform::kAttrFolder) &&
            !(e.attr & platform::kAttrLink))
            subfolders.push_back(e.name);
    }
    auto lineage = std::make_shared<Lineage>();
    lineage->push_back(id);
    lineage->insert(lineage->end(), above.begin(),
                    above.begin() +
                        static_cast<std::ptrdiff_t>(std::min(above.size(), kLoopSpan - 1)));
    mine = std::move(lineage);
    listing = std::move(kept);
}

void FolderReadAhead::State::ListNext(std::unique_lock<std::mutex>& lock) {
    const std::string path = std::move(queue.front());
    queue.pop_front();
    // Stays in `items` while read: the walk takes only what is read.
    Item& item = items.at(path);
    item.is = Item::Is::Reading;
    const std::shared_ptr<const Lineage> above = item.above;
    lock.unlock();
    Listing listing;
    std::vector<std::string> subfolders;
    std::shared_ptr<const Lineage> mine;
    ReadOne(path, *above, listing, subfolders, mine);
    // Promised a reader while it waits to be read, before the walk can see
    // it (the walk reads itself what nobody is to read).
    if (listing) listing->Joined();
    lock.lock();
    item.is = Item::Is::Read;
    if (listing) {
        entriesKept += listing->entries.size();
        sizingOf.emplace(listing.get(),
                         sizing.emplace(listing->entries.size(), Sizing{listing, path, {}}));
    }
    item.listing = std::move(listing);
    if (!subfolders.empty()) QueueLocked(path, mine, subfolders.data(), subfolders.size());
    wake.notify_all();
    // The walk may be waiting for just this folder.
    tokens->Wake();
}

FolderReadAhead::State::Sizing* FolderReadAhead::State::Wanted() {
    // Looked up, never followed: the walk may be done with it by now.
    const auto found = sizingOf.find(wanted->load(std::memory_order_relaxed));
    if (found == sizingOf.end()) return nullptr;
    if (found->second->second.listing->Unclaimed() == 0) {
        Drop(found->second);
        return nullptr;
    }
    return Joinable(found->second->second) ? &found->second->second : nullptr;
}

FolderReadAhead::State::Sizing* FolderReadAhead::State::Largest() {
    // Those skipped are those read by as many as may be, a few dozen.
    for (auto at = sizing.begin(); at != sizing.end();) {
        if (at->second.listing->Unclaimed() == 0) {
            at = Drop(at);
        } else if (Joinable(at->second)) {
            return &at->second;
        } else {
            ++at;
        }
    }
    return nullptr;
}

FolderReadAhead::State::SizingQueue::iterator
FolderReadAhead::State::Drop(SizingQueue::iterator at) {
    at->second.listing->Left(*tokens);
    sizingOf.erase(at->second.listing.get());
    return sizing.erase(at);
}

void FolderReadAhead::State::ReadSizes(const Sizing& queued, std::unique_lock<std::mutex>& lock) {
    // A copy: the one queued may be dropped while this reads unlocked.
    const Sizing job = queued;
    AheadListing& listing = *job.listing;
    listing.Joined();
    std::shared_ptr<const platform::UniqueFd> folder = job.folder.lock();
    lock.unlock();
    if (!folder) {
        // Without its "/", so a link in its place is not followed; read only
        // in the very folder that was listed.
        platform::HeldFolder held =
            platform::OpenSubfolder(AT_FDCWD, job.path.substr(0, job.path.size() - 1).c_str());
        if (held.valid() && held.device == listing.device && held.inode == listing.inode) {
            folder = std::make_shared<const platform::UniqueFd>(std::move(held.fd));
        } else {
            // Gone or replaced: nobody reads here; the walk lists what is
            // there now.
            listing.CloseToReaders();
        }
    }
    if (folder) {
        CallListAheadHook(job.path, true);
        lock.lock();
        if (const auto at = sizingOf.find(&listing);
            at != sizingOf.end() && at->second->second.folder.expired())
            at->second->second.folder = folder;
        lock.unlock();
        while (!quit.load(std::memory_order_relaxed) && listing.ReadNext(folder->get(), *tokens)) {
        }
    }
    listing.Left(*tokens);
    // Closed once the last reader is out, outside the lock: a close may
    // wait for the file system too.
    folder.reset();
    lock.lock();
    if (const auto at = sizingOf.find(&listing); at != sizingOf.end() && listing.Unclaimed() == 0)
        Drop(at->second);
}

void FolderReadAhead::State::Run() {
    platform::LowerThreadPriority();
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return quit || MayList() || Largest() != nullptr; });
        if (quit || tokens->Stopped()) break;
        // The sizes the walk waits for first, then the next folder (listing
        // is quick, and shows early which folders take long), then the
        // sizes that take longest.
        if (Sizing* const job = Wanted()) {
            ReadSizes(*job, lock);
        } else if (MayList()) {
            ListNext(lock);
        } else if (Sizing* const largest = Largest()) {
            ReadSizes(*largest, lock);
        }
    }
    --running;
    wake.notify_all();
}

FolderReadAhead::FolderReadAhead(int threads, std::shared_ptr<RunTokens> tokens, std::size_t held,
                                 std::string_view mask, int reads)
    : state_(std::make_shared<State>(std::move(tokens), mask, reads)) {
    const int count = std::min(threads, static_cast<int>(held));
    threads_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        try {
            {
                const std::lock_guard lock(state_->mutex);
                ++state_->running;
            }
            threads_.emplace_back([state = state_] { state->Run(); });
        } catch (const std::system_error&) {
            const std::lock_guard lock(state_->mutex);
            --state_->running;
            qCDebug(lcBuscador) << "walk: folders read ahead on" << threads_.size() << "threads";
            break;
        }
    }
}

FolderReadAhead::~FolderReadAhead() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.quit = true;
    s.wake.notify_all();
    // A thread inside a call to a dead mount is left to end on its own once
    // the kernel lets it go; it owns the state with the others.
    const bool out =
        s.wake.wait_for(lock, SizeReadAhead::kStuckRead, [&] { return s.running == 0; });
    lock.unlock();
    for (std::thread& t : threads_) {
        if (out) {
            t.join();
        } else {
            t.detach();
        }
    }
}

void FolderReadAhead::Queue(const std::string& path, dev_t device, ino_t inode,
                            const std::string* names, std::size_t count) {
    if (threads_.empty() || count == 0) return;
    const auto above = std::make_shared<const Lineage>(Lineage{FolderId{device, inode}});
    {
        const std::lock_guard lock(state_->mutex);
        state_->QueueLocked(path, above, names, count);
    }
    state_->wake.notify_all();
}

void FolderReadAhead::SetReads(int reads) {
    state_->reads.store(reads, std::memory_order_relaxed);
}

FolderReadAhead::Listing FolderReadAhead::Take(const std::string& path, dev_t device, ino_t inode) {
    if (threads_.empty()) return nullptr;
    State& s = *state_;
    for (;;) {
        const std::uint64_t seen = s.tokens->Wakes();
        {
            const std::lock_guard lock(s.mutex);
            const auto found = s.items.find(path);
            if (found == s.items.end()) return nullptr;
            State::Item& item = found->second;
            switch (item.is) {
            case State::Item::Is::Queued:
                // Nobody began it: the walk lists it now, as without threads.
                s.queue.erase(item.inQueue);
                s.items.erase(found);
                return nullptr;
            case State::Item::Is::Read: {
                Listing listing = std::move(item.listing);
                s.items.erase(found);
                if (!listing) return nullptr;
                s.entriesKept -= listing->entries.size();
                s.wake.notify_all();
                // Replaced since it was read: the walk lists what is there
                // now, and nobody reads on in the old one.
                if (listing->device != device || listing->inode != inode) {
                    listing->Close();
                    return nullptr;
                }
                return listing;
            }
            case State::Item::Is::Reading:
                // A stopped walk waits for no thread: one may be stuck.
                if (s.tokens->Stopped()) return nullptr;
                break;
            }
        }
        s.tokens->Sleep(seen, std::nullopt);
    }
}

void FolderReadAhead::Halt() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.quit = true;
    s.wake.notify_all();
    s.wake.wait_for(lock, SizeReadAhead::kStuckRead, [&] { return s.running == 0; });
    // Nobody is to read the sizes left: the walk reads them itself.
    for (const auto& [entries, job] : s.sizing)
        job.listing->Left(*s.tokens);
    s.sizing.clear();
    s.sizingOf.clear();
}

void SetListAheadHook(ListAheadHook hook) {
    const std::unique_lock lock(gHookLock);
    gHook = std::move(hook);
    gHookSet.store(static_cast<bool>(gHook), std::memory_order_release);
}
