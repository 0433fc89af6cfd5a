#include "search/FolderWalk.h"

#include "search/ChunkPipeline.h"
#include "search/FolderReadAhead.h"
#include "search/HeldPath.h"
#include "search/WalkLog.h"

#include "platform/system/Drives.h"
#include "platform/system/Logging.h"
#include "platform/text/SizeText.h"

#include <QByteArray>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace {

std::atomic<bool> gRowHookSet{false};
CompletedRowHook gRowHook;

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
// limit of 1,024 leaves the walk its full 64 of each. The threads that list
// folders ahead of the walk (FolderReadAhead) are at most as many as one
// way holds, each with one folder open at a time.
constexpr rlim_t kWalkShareOfLimit = 4;
constexpr std::size_t kWaysToHold = 3;

std::size_t FoldersHeldEachWay() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kHeldFolders;
    const rlim_t share = limit.rlim_cur / kWalkShareOfLimit / kWaysToHold;
    return std::clamp<std::size_t>(static_cast<std::size_t>(share), 1, kHeldFolders);
}

// The folder search's rules: which files become rows and what each row,
// status line and count label says, and when the walk stops. The way
// through the tree is the path's (HeldPath), the files' way to their rows
// the pipeline's (ChunkPipeline).
class FolderWalk final : private HeldPath::Owner, private ChunkPipeline::Examiner {
public:
    FolderWalk(SearchRun& run, const SearchShared& shared, const std::string& mask, bool recursive)
        : run_(run), out_(run.Actions()), shared_(shared), mask_(mask), recursive_(recursive),
          heldEachWay_(FoldersHeldEachWay()) {}

    void Run(std::string start);

private:
    // The run's own token stops it even when a later run raised the flag.
    bool Running() const { return shared_.searchRunning.load() && !run_.Stopped(); }

    // HeldPath::Owner
    bool MayEnter() override;
    void LetGo() override;
    void NotOpened(const std::string& folder, int error) override;
    void Loop(const std::string& folder, const std::string& sameAs) override;
    void Started(const platform::HeldFolder& start) override;
    std::shared_ptr<AheadListing> ListedAhead(const std::string& path,
                                              const platform::HeldFolder& folder) override;
    void WillEnter(const std::string& path, const platform::HeldFolder& folder,
                   const std::string* names, std::size_t count) override;
    // ChunkPipeline::Examiner
    int ReadsAhead() override;
    void FolderBegins(const ChunkPipeline::Chunk& chunk) override;
    void Examine(const ChunkPipeline::Chunk& chunk, const std::string& name,
                 SizeFeed sizes) override;
    void FolderEnds(const ChunkPipeline::Chunk& chunk) override;

    void AppendResultRow(const ChunkPipeline::Chunk& chunk, const std::string& name,
                         SizeFeed& sizes);
    void Skipped(const ChunkPipeline::Chunk& chunk, const std::string& name, std::int64_t read,
                 const SizeFeed& sizes);
    std::optional<std::int32_t> Threshold();
    void ListFiles(HeldPath& path);

    SearchRun& run_;
    ActionQueue& out_;
    const SearchShared& shared_;
    const std::string& mask_;
    const bool recursive_;
    // The most folders held open on each of the walk's three ways.
    const std::size_t heldEachWay_;
    // While Run() runs; made once the start folder is open (Started).
    std::optional<ChunkPipeline>* pipeline_ = nullptr;
    std::optional<FolderReadAhead>* listAhead_ = nullptr;
    // The threshold as last read, and the edit it was read at.
    std::uint64_t thresholdVersion_ = ~std::uint64_t{0};
    std::optional<std::int32_t> threshold_;
};

void FolderWalk::Run(std::string start) {
    if (!Running()) {
        // Even a call that does nothing rewrites the count label.
        out_.SetCountText(shared_.foundCount.load());
        return;
    }
    // Declared first, so it outlives the folders on the path: its helpers
    // may still read in them until every chunk is retired.
    std::optional<ChunkPipeline> pipeline;
    std::optional<FolderReadAhead> listAhead;
    pipeline_ = &pipeline;
    listAhead_ = &listAhead;
    HeldPath path(std::move(start), recursive_, heldEachWay_, *this);
    for (HeldPath::Event event = path.Next(); event != HeldPath::Event::End; event = path.Next()) {
        switch (event) {
        case HeldPath::Event::NotEntered:
            // A subfolder call once stopped: it enters nothing, but still
            // rewrites the count label, after the rows listed before it.
            pipeline->ExamineAll();
            out_.SetCountText(shared_.foundCount.load());
            break;
        case HeldPath::Event::SubfoldersDone:
            ListFiles(path);
            break;
        case HeldPath::Event::Entered:
        case HeldPath::Event::End:
            break;
        }
    }
    pipeline->ExamineAll();
    listAhead_ = nullptr;
    pipeline_ = nullptr;
}

void FolderWalk::Started(const platform::HeldFolder& start) {
    // The start folder's file system sets the thread counts for the whole
    // walk (a mount below it is rare): from the mount table, which costs no
    // call to that file system.
    const bool callsWait = start.valid() && platform::CallsWaitOn(start.device);
    const int asked = shared_.readAheadHelpers;
    const int listers = recursive_ ? ListAheadThreadsFor(asked, callsWait) : 0;
    // Where folders are listed ahead, so are most sizes: the size helpers
    // then wait for work asleep, as they do where calls wait.
    pipeline_->emplace(ReadAheadHelpersFor(asked, callsWait), run_.Tokens(), heldEachWay_, mask_,
                       recursive_, static_cast<ChunkPipeline::Examiner&>(*this),
                       callsWait || listers > 0);
    if (listers > 0) listAhead_->emplace(listers, run_.Tokens(), heldEachWay_, mask_, ReadsAhead());
}

std::shared_ptr<AheadListing> FolderWalk::ListedAhead(const std::string& path,
                                                      const platform::HeldFolder& folder) {
    if (!*listAhead_) return nullptr;
    return (*listAhead_)->Take(path, folder.device, folder.inode);
}

void FolderWalk::WillEnter(const std::string& path, const platform::HeldFolder& folder,
                           const std::string* names, std::size_t count) {
    if (!*listAhead_) return;
    // The size filter may be turned on or off while the walk runs.
    (*listAhead_)->SetReads(ReadsAhead());
    (*listAhead_)->Queue(path, folder.device, folder.inode, names, count);
}

void FolderWalk::ListFiles(HeldPath& path) {
    platform::HeldFolder& folder = path.Folder();
    const platform::FolderOrigin origin{
        {static_cast<std::uint64_t>(folder.device), static_cast<std::uint64_t>(folder.inode)},
        path.StartKey(),
        path.StartLength()};
    std::shared_ptr<const platform::KeptListing> kept = path.TakeKept();
    std::shared_ptr<AheadListing> ahead = path.TakeListedAhead();
    // A folder removed while its subfolders were walked has no files left:
    // listed again it shows none, where the listing read before would show
    // every file it had. (One without subfolders was listed just now.)
    if (kept && path.WalkedSubfolders() && !platform::FolderStillThere(folder.fd.get())) {
        if (ahead) ahead->Close();
        kept.reset();
        ahead.reset();
    }
    (*pipeline_)->ListFiles(folder.fd, path.Path(), path.TakeLastSeen(), origin, kept, ahead);
}

bool FolderWalk::MayEnter() {
    return Running();
}

// Closes every folder the walk holds but can do without: those in flight
// (examined now, which changes only when their rows come) and those waiting
// to be closed; the path then lets go of its own.
void FolderWalk::LetGo() {
    // Before the start folder is open there is nothing to let go of.
    if (*pipeline_) (*pipeline_)->LetGoOfFolders();
    // Short of descriptors, the walk lists every folder itself from now on.
    if (*listAhead_) (*listAhead_)->Halt();
}

void FolderWalk::NotOpened(const std::string& folder, int error) {
    qCDebug(lcBuscador).nospace() << "walk: cannot open folder "
                                  << QByteArray::fromStdString(folder) << ": "
                                  << std::strerror(error);
    run_.Report().Add({WalkProblem::Kind::FolderNotOpened, folder, error, {}});
}

void FolderWalk::Loop(const std::string& folder, const std::string& sameAs) {
    qCDebug(lcBuscador).nospace() << "walk: not entered, " << QByteArray::fromStdString(folder)
                                  << " is " << QByteArray::fromStdString(sameAs) << " again";
    run_.Report().Add({WalkProblem::Kind::FolderLoop, folder, 0, sameAs});
}

int FolderWalk::ReadsAhead() {
    // The filter reads every size twice, both ahead; one switched on
    // meanwhile reads the second when the file is examined.
    return shared_.sizeFilterOn.load(std::memory_order_relaxed) ? SizeReadAhead::kMaxReads : 1;
}

void FolderWalk::FolderBegins(const ChunkPipeline::Chunk& chunk) {
    out_.SetStatusText(chunk.folder + chunk.statusName);
}

void FolderWalk::FolderEnds(const ChunkPipeline::Chunk&) {
    out_.SetCountText(shared_.foundCount.load());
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

// A file without a size: told to whoever debugs it, and counted in the
// run's report as gone or as one whose size cannot be read or shown.
void FolderWalk::Skipped(const ChunkPipeline::Chunk& chunk, const std::string& name,
                         std::int64_t read, const SizeFeed& sizes) {
    LogFileFailure("no size for", chunk.folder, name);
    run_.Report().CountSkipped(read < 0 && sizes.Gone() ? SkippedFile::Gone : SkippedFile::NoSize);
}

void FolderWalk::Examine(const ChunkPipeline::Chunk& chunk, const std::string& name,
                         SizeFeed sizes) {
    if (!shared_.sizeFilterOn.load(std::memory_order_relaxed)) {
        AppendResultRow(chunk, name, sizes);
        return;
    }
    const std::int64_t read = sizes.Next();
    const auto size = platform::ShownFileSize(read);
    if (!size) {
        Skipped(chunk, name, read, sizes);
        return;
    }
    const auto threshold = Threshold();
    if (!threshold || *size <= *threshold) return;
    AppendResultRow(chunk, name, sizes); // reads the size again for the cell
}

void FolderWalk::AppendResultRow(const ChunkPipeline::Chunk& chunk, const std::string& name,
                                 SizeFeed& sizes) {
    out_.AppendRow(name);
    out_.SetFolderCell(chunk.folder, chunk.origin);
    // A row whose size cannot be read keeps its caption and folder only.
    const std::int64_t read = sizes.Next();
    const auto size = platform::ShownFileSize(read);
    if (!size) {
        Skipped(chunk, name, read, sizes);
        return;
    }
    out_.SetSizeCell(*size);
    if (gRowHookSet.load(std::memory_order_acquire)) gRowHook(name);
    // Counted as it is handed over, under the stream's lock: a run discarded
    // by a new "Buscar" (before that resets the count) never counts again.
    out_.CountRow(shared_.foundCount);
    out_.ScrollToLastRow();
}

} // namespace

void SetCompletedRowHook(CompletedRowHook hook) {
    gRowHookSet.store(false, std::memory_order_release);
    gRowHook = std::move(hook);
    gRowHookSet.store(static_cast<bool>(gRowHook), std::memory_order_release);
}

void WalkFolder(SearchRun& run, const SearchShared& shared, std::string dir,
                const std::string& mask, bool recursive) {
    FolderWalk(run, shared, mask, recursive).Run(std::move(dir));
    // Off unless debugging: the window shows none of it, and the tools print
    // it (buscador-dump --ui-stats).
    const WalkReport& report = run.Report();
    qCDebug(lcBuscador).nospace() << "walk: ended; folders not opened "
                                  << report.Count(WalkProblem::Kind::FolderNotOpened)
                                  << ", folder loops "
                                  << report.Count(WalkProblem::Kind::FolderLoop) << ", files gone "
                                  << report.Skipped(SkippedFile::Gone) << ", files without a size "
                                  << report.Skipped(SkippedFile::NoSize);
}
