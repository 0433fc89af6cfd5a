#include "search/FolderWalk.h"

#include "search/SizeReadAhead.h"

#include "platform/system/DescriptorBatch.h"
#include "platform/system/EntryListing.h"
#include "platform/system/FileSize.h"
#include "platform/system/FolderReach.h"
#include "platform/system/HeldFolder.h"
#include "platform/system/Logging.h"
#include "platform/text/SizeText.h"

#include <QByteArray>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

std::atomic<bool> gRowHookSet{false};
CompletedRowHook gRowHook;

// The helper count asked for; kAutomaticHelpers: one per core beyond the walk's.
constexpr int kAutomaticHelpers = -1;
std::atomic<int> gHelpers{kAutomaticHelpers};
// Beyond this many helpers the walk's own thread, which assembles every row
// and lists every folder, is the limit: more would only wait.
constexpr int kMostHelpers = 7;

int HelpersForCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 0;
    return std::clamp(CPU_COUNT(&cores) - 1, 0, kMostHelpers);
}

// The sizes of one file, in the order its examination asks for them: those
// read ahead first, then read afresh.
struct SizeFeed {
    int folder;
    const char* name;
    const std::int64_t* ahead = nullptr;
    int aheadCount = 0;

    std::int64_t Next() {
        if (aheadCount > 0) {
            --aheadCount;
            return *ahead++;
        }
        return platform::ReadableFileSizeAt(folder, name);
    }
};

constexpr char kSeparator = '/';

void EnsureSeparator(std::string& dir) {
    if (dir.empty() || dir.back() != kSeparator) dir += kSeparator;
}

bool IsDotOrEmpty(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

// A file the walk could do nothing or only part of its job with: dropped in
// silence, as the program promises, but told to whoever debugs it.
void LogFileFailure(const char* what, const std::string& dir, const std::string& name) {
    qCDebug(lcBuscador) << "walk:" << what << QByteArray::fromStdString(dir + name);
}

// At most this many folders on the walk's path are held open (besides the
// start folder), and as many in flight to the rows and waiting to be closed:
// a few descriptors whatever the depth, well inside the usual limit of 1,024
// open files the rest of the program shares (fewer under a lower limit, see
// below). A folder further up is opened again, through "..", when the walk
// comes back to it.
constexpr std::size_t kHeldFolders = 64;

// The walk holds folders three ways: on its path, in flight to the rows,
// and closed but not yet (DescriptorBatch). It takes at most a quarter of
// the process's descriptor limit for them, a third for each way, so the
// rest of the program and its libraries (a pipe here, a socket there)
// always find descriptors free, however low the limit is set. The usual
// limit of 1,024 leaves the walk its full 64 of each.
constexpr rlim_t kWalkShareOfLimit = 4;
constexpr std::size_t kWaysToHold = 3;

std::size_t FoldersHeldEachWay() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kHeldFolders;
    const rlim_t share = limit.rlim_cur / kWalkShareOfLimit / kWaysToHold;
    return std::clamp<std::size_t>(static_cast<std::size_t>(share), 1, kHeldFolders);
}

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// A folder that cannot be opened because it is no longer a folder (gone, or
// replaced by a file or a link since it was listed) is simply not there;
// anything else keeps a folder from the walk, and is told.
bool WorthTelling(int error) {
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP;
}

// Which folder a held folder is, as a key.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const {
        // Inodes differ within a device; devices are few.
        constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
        return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.inode) ^
                                          static_cast<std::uint64_t>(id.device) * kSpread);
    }
};

// How many file names the listing may run ahead of the rows: a few
// thousand, enough to keep the helpers busy across many small folders,
// little memory, and a stop still takes effect within a moment's work.
constexpr std::size_t kNamesAhead = 8 * SizeReadAhead::kChunk;

// The folder search: each folder's subfolders first, each with its whole
// tree, in listing order, then the folder's own files. It goes from folder
// to folder through open descriptors, so the depth is bounded by memory
// alone, never by the length of a path.
class FolderWalk {
public:
    FolderWalk(SearchRun& run, const SearchShared& shared, const std::string& mask, bool recursive)
        : run_(run), out_(run.Actions()), shared_(shared), mask_(mask), recursive_(recursive),
          heldEachWay_(FoldersHeldEachWay()), closedFolders_(heldEachWay_) {}

    void Run(std::string start);

private:
    // One folder on the walk's path.
    struct Frame {
        platform::HeldFolder folder; // closed while far above the walk, or lost
        std::size_t pathEnd = 0;     // path_.size() with this folder's "/"
        std::size_t firstSub = 0;    // its subfolders are subfolders_[firstSub, endSub)
        std::size_t endSub = 0;
        std::size_t next = 0; // the next of them to enter
        std::string lastSeen; // the last entry its subfolder listing saw
        bool lost = false;    // replaced under the walk: nothing more is done in it
        bool onPath = false;  // its identity is in onPath_
    };

    // The run's own token stops it even when a later run raised the flag.
    bool Running() const { return shared_.searchRunning.load() && !run_.Stopped(); }
    // What the walk still has to do for a chunk of files it published: the
    // chunk's files are examined, in order, once they are read.
    struct Pending {
        std::string folder;            // the folder's path, ending in "/"
        platform::FolderOrigin origin; // which folder that was, for the rows' actions
        bool first = false;            // the folder's first chunk: the status line first
        std::string statusName;        // ... showing this name after the folder
        bool last = false;             // the folder's last chunk: the count label after
        platform::UniqueFd owned;      // the folder, closed once its last chunk is done
    };

    void Enter(platform::HeldFolder folder);
    template <typename Open> platform::HeldFolder OpenFolder(Open open);
    void LetGoOfFolders();
    void TellNotOpened(const std::string& folder, int error);
    void TellLoop(const std::string& folder, const std::string& sameAs);
    void ExamineEntry(const Pending& pending, const std::string& name, SizeFeed sizes);
    void AppendResultRow(const Pending& pending, const std::string& name, SizeFeed& sizes);
    std::optional<std::int32_t> Threshold();
    void ListSubfolders(Frame& frame);
    void ListFiles(Frame& frame);
    void PublishChunk(platform::EntryRecord& rec, bool& found, bool first, Frame& frame);
    void ExamineOldest();
    void ExamineRead();
    void ExamineAll();
    void Step();
    void HoldFewerFolders();
    void Reopen(std::size_t index);
    void ReopenFromStart(std::size_t index);
    const std::string& NameOf(std::size_t index) const {
        return subfolders_[frames_[index - 1].next - 1];
    }

    SearchRun& run_;
    ActionQueue& out_;
    const SearchShared& shared_;
    const std::string& mask_;
    const bool recursive_;
    // Indexed like the read-ahead's slots. Declared before it, so the
    // helpers are joined before any folder in it is closed.
    std::vector<Pending> pending_;
    std::unique_ptr<SizeReadAhead> ahead_; // reads the sizes, with or without helpers
    // Files published and not yet examined: the listing stays at most this
    // far ahead of the rows.
    std::size_t namesAhead_ = 0;
    // The most folders held open on each of the walk's three ways.
    const std::size_t heldEachWay_;
    // Folders in flight to the rows whose descriptor goes with their chunk.
    std::size_t foldersAhead_ = 0;
    // Folders done with, closed a few dozen at a time.
    platform::DescriptorBatch closedFolders_;
    // The threshold as last read, and the edit it was read at.
    std::uint64_t thresholdVersion_ = ~std::uint64_t{0};
    std::optional<std::int32_t> threshold_;

    std::string path_; // the folder in hand, ending in "/"
    // The start folder as the walk opened it: each row's folder is reached
    // from it again, and checked, before a file is acted on.
    platform::FolderKey start_;
    std::uint32_t startLength_ = 0; // path_'s length in the start folder
    std::vector<Frame> frames_;
    std::vector<std::string> subfolders_; // of every folder on the path, in listing order
    std::size_t firstHeld_ = 1;           // frames [1, firstHeld_) are closed
    // The folders on the path, open or closed, and their frames: a folder
    // already on it is never entered again.
    std::unordered_map<FolderId, std::size_t, FolderIdHash> onPath_;
};

void FolderWalk::Run(std::string start) {
    if (!Running()) {
        // Even a call that does nothing rewrites the count label.
        out_.SetCountText(shared_.foundCount.load());
        return;
    }
    // Without helpers the walk reads its chunks itself, a few files at once.
    pending_.resize(SizeReadAhead::kSlots);
    ahead_ = std::make_unique<SizeReadAhead>(ReadAheadHelpers(), run_.Tokens());
    path_ = std::move(start);
    EnsureSeparator(path_);
    platform::HeldFolder folder = OpenFolder([&] { return platform::OpenFolderPath(path_); });
    if (!folder.valid() && folder.error != 0) TellNotOpened(path_, folder.error);
    start_ = {static_cast<std::uint64_t>(folder.device), static_cast<std::uint64_t>(folder.inode)};
    startLength_ = static_cast<std::uint32_t>(path_.size());
    Enter(std::move(folder));
    while (!frames_.empty())
        Step();
    ExamineAll();
}

void FolderWalk::Enter(platform::HeldFolder folder) {
    Frame frame;
    if (folder.valid())
        frame.onPath =
            onPath_.emplace(FolderId{folder.device, folder.inode}, frames_.size()).second;
    frame.folder = std::move(folder);
    frame.pathEnd = path_.size();
    frame.firstSub = frame.endSub = frame.next = subfolders_.size();
    frames_.push_back(std::move(frame));
    HoldFewerFolders();
    ListSubfolders(frames_.back());
}

// Opens a folder with `open`. When the process is out of descriptors, the
// walk lets go of every folder it can open again and tries once more.
template <typename Open> platform::HeldFolder FolderWalk::OpenFolder(Open open) {
    platform::HeldFolder folder = open();
    if (folder.valid() || !OutOfDescriptors(folder.error)) return folder;
    LetGoOfFolders();
    return open();
}

// Closes every folder the walk holds but can do without: those in flight
// (examined now, which changes only when their rows come), those waiting to
// be closed, and those on its path between the start folder and the folder
// in hand (opened again through ".." as the walk comes back up).
void FolderWalk::LetGoOfFolders() {
    qCDebug(lcBuscador) << "walk: out of descriptors, letting go of the folders it holds";
    ExamineAll();
    closedFolders_.CloseAll();
    if (frames_.empty()) return;
    const std::size_t inHand = frames_.size() - 1;
    for (std::size_t i = firstHeld_; i < inHand; ++i)
        frames_[i].folder.fd.reset();
    firstHeld_ = std::max(firstHeld_, inHand);
}

void FolderWalk::TellNotOpened(const std::string& folder, int error) {
    qCDebug(lcBuscador).nospace() << "walk: cannot open folder "
                                  << QByteArray::fromStdString(folder) << ": "
                                  << std::strerror(error);
    run_.Report().Add({WalkProblem::Kind::FolderNotOpened, folder, error, {}});
}

void FolderWalk::TellLoop(const std::string& folder, const std::string& sameAs) {
    qCDebug(lcBuscador).nospace() << "walk: not entered, " << QByteArray::fromStdString(folder)
                                  << " is " << QByteArray::fromStdString(sameAs) << " again";
    run_.Report().Add({WalkProblem::Kind::FolderLoop, folder, 0, sameAs});
}

// The threshold field read as an integer, for every file; only re-parsed
// when its text has changed since the last file.
std::optional<std::int32_t> FolderWalk::Threshold() {
    const std::uint64_t now = shared_.fields.ThresholdVersion();
    if (now != thresholdVersion_) {
        thresholdVersion_ = now;
        threshold_ = platform::SizeValue(shared_.fields.Threshold());
    }
    return threshold_;
}

void FolderWalk::ExamineEntry(const Pending& pending, const std::string& name, SizeFeed sizes) {
    if (!shared_.sizeFilterOn.load(std::memory_order_relaxed)) {
        AppendResultRow(pending, name, sizes);
        return;
    }
    const auto size = platform::ShownFileSize(sizes.Next());
    if (!size) {
        LogFileFailure("no size for", pending.folder, name);
        return;
    }
    const auto threshold = Threshold();
    if (!threshold || *size <= *threshold) return;
    AppendResultRow(pending, name, sizes); // reads the size again for the cell
}

void FolderWalk::AppendResultRow(const Pending& pending, const std::string& name, SizeFeed& sizes) {
    const std::string& folder = pending.folder;
    out_.AppendRow(name);
    out_.SetFolderCell(folder, pending.origin);
    // A row whose size cannot be read keeps its caption and folder only.
    const auto size = platform::ShownFileSize(sizes.Next());
    if (!size) {
        LogFileFailure("no size for", folder, name);
        return;
    }
    out_.SetSizeCell(*size);
    if (gRowHookSet.load(std::memory_order_acquire)) gRowHook(name);
    // Counted as it is handed over, under the stream's lock: a run discarded
    // by a new "Buscar" (before that resets the count) never counts again.
    out_.CountRow(shared_.foundCount);
    out_.ScrollToLastRow();
}

void FolderWalk::ListSubfolders(Frame& frame) {
    if (!recursive_) return;
    // Read whole before any of them is entered, so no listing stays open
    // while deeper ones run.
    platform::EntryRecord rec;
    bool found = platform::StartListingOf(frame.folder.fd.get(), false, path_, "*.*",
                                          platform::kListEverything, rec);
    while (found) {
        // Links to folders are never followed: that bounds link loops and
        // keeps a tree from being listed twice.
        if (!IsDotOrEmpty(rec.Name) && (rec.Attr & platform::kAttrFolder) &&
            !(rec.Attr & platform::kAttrLink))
            subfolders_.push_back(rec.Name);
        found = platform::NextEntry(rec);
    }
    platform::EndListing(rec);
    frame.endSub = subfolders_.size();
    frame.lastSeen = std::move(rec.Name);
}

void FolderWalk::ListFiles(Frame& frame) {
    platform::EntryRecord rec;
    // When no file matches, the status line shows the folder's last entry
    // the subfolder listing saw.
    rec.Name = std::move(frame.lastSeen);
    // The folder's own descriptor, listed again from the start when the
    // subfolder listing above read it.
    bool found = platform::StartListingOf(frame.folder.fd.get(), recursive_, path_, mask_,
                                          platform::kListFiles, rec);
    bool first = true;
    do {
        PublishChunk(rec, found, first, frame);
        first = false;
    } while (found);
    platform::EndListing(rec);
}

// Lists the next chunk of a files listing, `rec` at its current entry, and
// hands it to the read-ahead; the folder goes with the last chunk. Its files
// are examined later, in order, once read: at once without helpers, else
// while the walk lists the folders after it.
void FolderWalk::PublishChunk(platform::EntryRecord& rec, bool& found, bool first, Frame& frame) {
    // Room for one more chunk, and the listing not too far ahead of the rows,
    // nor holding too many folders open.
    while (ahead_->Full() || namesAhead_ + SizeReadAhead::kChunk > kNamesAhead ||
           foldersAhead_ >= heldEachWay_)
        ExamineOldest();
    Pending& pending = pending_[ahead_->FillSlot()];
    pending.folder = path_;
    pending.origin = {{static_cast<std::uint64_t>(frame.folder.device),
                       static_cast<std::uint64_t>(frame.folder.inode)},
                      start_,
                      startLength_};
    pending.first = first;
    if (first) pending.statusName = rec.Name;
    std::size_t count = 0;
    for (; found && count < SizeReadAhead::kChunk; found = platform::NextEntry(rec))
        if (!IsDotOrEmpty(rec.Name)) ahead_->NameSlot(count++) = rec.Name;
    pending.last = !found;
    if (pending.last) pending.owned = std::move(frame.folder.fd);
    if (pending.owned.valid()) ++foldersAhead_;
    // The filter reads every size twice, both ahead; one switched on
    // meanwhile reads the second when the file is examined.
    const int reads = shared_.sizeFilterOn.load(std::memory_order_relaxed) ? 2 : 1;
    ahead_->Publish(rec.folderFd(), count, reads);
    namesAhead_ += count;
    if (ahead_->Helpers() == 0) {
        ExamineOldest();
    } else {
        ExamineRead();
    }
}

// Examines the oldest chunk in flight, reading what is not read yet.
void FolderWalk::ExamineOldest() {
    Pending& pending = pending_[ahead_->OldestSlot()];
    // However this ends, the chunk is retired, and its folder closed once no
    // helper can read in it.
    const struct RetireOnExit {
        FolderWalk& walk;
        Pending& pending;
        ~RetireOnExit() {
            if (pending.owned.valid()) --walk.foldersAhead_;
            walk.ahead_->RetireOldest(std::move(pending.owned), walk.closedFolders_);
        }
    } retire{*this, pending};
    if (pending.first) out_.SetStatusText(pending.folder + pending.statusName);
    const std::atomic<bool>& abandoned = run_.AbandonedFlag();
    const std::size_t count = ahead_->OldestCount();
    for (std::size_t i = 0; i < count; ++i) {
        // An abandoned listing ends at its next entry, as an unchunked one does.
        if (abandoned.load(std::memory_order_relaxed)) break;
        const bool read = ahead_->Await(i);
        const SizeReadAhead::File& file = ahead_->OldestFile(i);
        if (!read && abandoned.load(std::memory_order_relaxed)) break;
        // A read given up, stuck in a dead mount after a stop: the file is
        // examined as one whose size cannot be read.
        if (!read) LogFileFailure("no answer for the size of", pending.folder, file.name);
        try {
            ExamineEntry(
                pending, file.name,
                read ? SizeFeed{ahead_->OldestFolder(), file.name.c_str(), file.sizes, file.reads}
                     : SizeFeed{-1, file.name.c_str()});
        } catch (...) {
            // A failure with one file leaves that file as far as it got.
            LogFileFailure("failed at", pending.folder, file.name);
        }
    }
    namesAhead_ -= count;
    if (pending.last) out_.SetCountText(shared_.foundCount.load());
}

// Examines the oldest chunks whose files are all read already.
void FolderWalk::ExamineRead() {
    while (ahead_->InFlight() > 0 && ahead_->OldestRead())
        ExamineOldest();
}

void FolderWalk::ExamineAll() {
    while (ahead_->InFlight() > 0)
        ExamineOldest();
}

void FolderWalk::Step() {
    Frame& top = frames_.back();
    if (top.lost) top.next = top.endSub;
    if (top.next < top.endSub) {
        const std::string& name = subfolders_[top.next++];
        if (!Running()) {
            // A subfolder call once stopped: it enters nothing, but still
            // rewrites the count label, after the rows listed before it.
            ExamineAll();
            out_.SetCountText(shared_.foundCount.load());
            return;
        }
        platform::HeldFolder sub;
        if (top.folder.valid()) {
            sub = OpenFolder(
                [&] { return platform::OpenSubfolder(top.folder.fd.get(), name.c_str()); });
        }
        path_ += name;
        path_ += kSeparator;
        if (!sub.valid()) {
            if (WorthTelling(sub.error)) TellNotOpened(path_, sub.error);
        } else if (const auto same = onPath_.find({sub.device, sub.inode}); same != onPath_.end()) {
            // A folder already on the path (a file system that shows a link
            // to a folder above as a folder): entering it would never end.
            // It is walked as a folder that cannot be listed.
            TellLoop(path_, path_.substr(0, frames_[same->second].pathEnd));
            sub = {};
        }
        Enter(std::move(sub));
        return;
    }
    // Its subfolders are done. The folder above is needed next: open it
    // again now, while this one is still open to find it by.
    const std::size_t index = frames_.size() - 1;
    if (index > 0) Reopen(index - 1);
    ListFiles(top);
    subfolders_.resize(top.firstSub);
    if (top.onPath) onPath_.erase({top.folder.device, top.folder.inode});
    frames_.pop_back();
    if (!frames_.empty()) path_.resize(frames_.back().pathEnd);
}

void FolderWalk::HoldFewerFolders() {
    // The farthest folders go first; the start folder is always kept.
    while (frames_.size() > firstHeld_ + heldEachWay_) {
        frames_[firstHeld_].folder.fd.reset();
        ++firstHeld_;
    }
}

void FolderWalk::Reopen(std::size_t index) {
    Frame& frame = frames_[index];
    if (frame.folder.valid() || frame.lost) return;
    const platform::HeldFolder& below = frames_[index + 1].folder;
    if (below.valid()) {
        platform::HeldFolder up =
            OpenFolder([&] { return platform::OpenParentFolder(below.fd.get()); });
        if (up.valid() && up.SameFolderAs(frame.folder)) frame.folder.fd = std::move(up.fd);
    }
    // The folder below was moved elsewhere, or is gone: come down from the
    // start folder again, by name.
    if (!frame.folder.valid()) ReopenFromStart(index);
    // Closed by HoldFewerFolders, so never the start folder; the folders
    // between it and the start stay closed.
    firstHeld_ = index;
}

void FolderWalk::ReopenFromStart(std::size_t index) {
    platform::UniqueFd step;
    int at = frames_[0].folder.fd.get();
    for (std::size_t i = 1; i <= index; ++i) {
        platform::HeldFolder sub =
            OpenFolder([&] { return platform::OpenSubfolder(at, NameOf(i).c_str()); });
        if (!sub.valid() || !sub.SameFolderAs(frames_[i].folder)) {
            // Replaced under the walk: that branch ends here, quietly. One
            // that is there but cannot be opened says why.
            if (!sub.valid() && WorthTelling(sub.error))
                TellNotOpened(path_.substr(0, frames_[i].pathEnd), sub.error);
            for (std::size_t j = i; j <= index; ++j)
                frames_[j].lost = true;
            return;
        }
        if (i == index) {
            frames_[i].folder.fd = std::move(sub.fd);
            return;
        }
        step = std::move(sub.fd);
        at = step.get();
    }
}

} // namespace

void SetCompletedRowHook(CompletedRowHook hook) {
    gRowHookSet.store(false, std::memory_order_release);
    gRowHook = std::move(hook);
    gRowHookSet.store(static_cast<bool>(gRowHook), std::memory_order_release);
}

void SetReadAheadHelpers(int count) {
    gHelpers.store(count < 0 ? kAutomaticHelpers : std::min(count, kMostHelpers));
}

int ReadAheadHelpers() {
    const int asked = gHelpers.load();
    return asked == kAutomaticHelpers ? HelpersForCores() : asked;
}

void WalkFolder(SearchRun& run, const SearchShared& shared, std::string dir,
                const std::string& mask, bool recursive) {
    FolderWalk(run, shared, mask, recursive).Run(std::move(dir));
}
