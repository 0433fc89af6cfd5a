#include "search/ChunkPipeline.h"

#include "search/WalkLog.h"

#include "platform/system/EntryListing.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace {

// Beyond this many helpers the walk's own thread, which assembles every row
// and lists every folder, is the limit: more would only wait.
constexpr int kMostHelpers = 7;

// On a file system whose every call waits for a server (a network share, a
// FUSE mount), a thread mostly waits: the requests in flight, not the cores,
// set the pace. The threads that list folders ahead also read their files'
// sizes (FolderReadAhead), so they are the many: as many as the 64 requests
// a FUSE server serves at once by default. The size helpers read only in
// the folders the walk lists itself (the start folder, one it reached
// before anyone ahead did) and in what a stop left unread.
constexpr int kWaitingListers = 64;
constexpr int kWaitingHelpers = 8;

int HelpersForCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 0;
    return std::clamp(CPU_COUNT(&cores) - 1, 0, kMostHelpers);
}

// How many file names the listing may run ahead of the rows: a few
// thousand, enough to keep the helpers busy across many small folders,
// little memory, and a stop still takes effect within a moment's work.
constexpr std::size_t kNamesAhead = 8 * SizeReadAhead::kChunk;

} // namespace

int ReadAheadHelpersFor(int asked) {
    return asked < 0 ? HelpersForCores() : std::min(asked, kMostHelpers);
}

int ReadAheadHelpersFor(int asked, bool callsWait) {
    return asked < 0 && callsWait ? kWaitingHelpers : ReadAheadHelpersFor(asked);
}

int ListAheadThreadsFor(int asked, bool callsWait) {
    if (asked < 0) return callsWait ? kWaitingListers : 0;
    return std::min(asked, kWaitingListers);
}

ChunkPipeline::ChunkPipeline(int helpers, std::shared_ptr<RunTokens> tokens, std::size_t held,
                             std::string mask, bool listedBefore, Examiner& examiner,
                             bool callsWait)
    : examiner_(examiner), tokens_(std::move(tokens)), mask_(std::move(mask)),
      listedBefore_(listedBefore), held_(held),
      // One record of the walk's own per read-ahead slot, at the slot's index.
      pending_(SizeReadAhead::kSlots),
      ahead_(std::make_unique<SizeReadAhead>(helpers, tokens_, callsWait)), closedFolders_(held) {}

void ChunkPipeline::ListFiles(platform::UniqueFd& folder, const std::string& path,
                              std::string lastSeen, const platform::FolderOrigin& origin,
                              const std::shared_ptr<const platform::KeptListing>& kept,
                              const std::shared_ptr<AheadListing>& ahead) {
    platform::EntryRecord rec;
    // When no file matches, the status line shows the folder's last entry
    // the subfolder listing saw.
    rec.name = std::move(lastSeen);
    // The folder's listing as kept, or its own descriptor, listed again from
    // the start when the subfolder listing read it.
    const int folderFd = folder.get();
    bool found = kept ? platform::StartListingOf(*kept, path, mask_, platform::kListFiles, rec)
                      : platform::StartListingOf(folderFd, listedBefore_, path, mask_,
                                                 platform::kListFiles, rec);
    bool first = true;
    do {
        PublishChunk(rec, found, first, folder, folderFd, path, origin, ahead);
        first = false;
    } while (found);
    platform::EndListing(rec);
}

// Lists the next chunk of a files listing, `rec` at its current entry, and
// hands it to the read-ahead; the folder goes with the last chunk. Its files
// are examined later, in order, once read: at once without helpers, else
// while the walk lists the folders after it.
void ChunkPipeline::PublishChunk(platform::EntryRecord& rec, bool& found, bool first,
                                 platform::UniqueFd& folder, int folderFd, const std::string& path,
                                 const platform::FolderOrigin& origin,
                                 const std::shared_ptr<AheadListing>& listing) {
    // Room for one more chunk, and the listing not too far ahead of the rows,
    // nor holding too many folders open.
    while (ahead_->Full() || namesAhead_ + SizeReadAhead::kChunk > kNamesAhead ||
           foldersAhead_ >= held_)
        ExamineOldest();
    Pending& pending = pending_[ahead_->FillSlot()];
    Chunk& chunk = pending.chunk;
    chunk.folder = path;
    chunk.origin = origin;
    chunk.first = first;
    if (first) chunk.statusName = rec.name;
    const int reads = examiner_.ReadsAhead();
    // The sizes come from a listing read ahead when it reads them as often
    // as the walk reads them now; else (the size filter was turned on
    // meanwhile) nobody reads on there, and the helpers read them here.
    pending.listing = listing && listing->Reads() >= reads ? listing : nullptr;
    if (listing && !pending.listing) listing->Close();
    pending.entries.clear();
    std::size_t count = 0;
    for (; found && count < SizeReadAhead::kChunk; found = platform::NextEntry(rec)) {
        if (platform::IsDotOrEmpty(rec.name)) continue;
        // The record's kept entry is the one before its next.
        if (pending.listing) pending.entries.push_back(rec.keptAt - 1);
        ahead_->NameSlot(count++) = rec.name;
    }
    chunk.last = !found;
    if (chunk.last) pending.owned = std::move(folder);
    if (pending.owned.valid()) ++foldersAhead_;
    ahead_->Publish(folderFd, count, reads, pending.listing != nullptr);
    namesAhead_ += count;
    if (ahead_->Helpers() == 0) {
        ExamineOldest();
    } else {
        ExamineRead();
    }
}

bool ChunkPipeline::FeedOf(const Pending& pending, std::size_t index, SizeFeed& feed) {
    const SizeReadAhead::File& file = ahead_->OldestFile(index);
    const std::atomic<bool>& abandoned = tokens_->AbandonedFlag();
    bool read = false;
    if (pending.listing) {
        const std::size_t entry = pending.entries[index];
        switch (pending.listing->Await(entry, *tokens_)) {
        case AheadListing::Outcome::Read:
            feed = {ahead_->OldestFolder(), file.name.c_str(), pending.listing->SizesOf(entry).read,
                    pending.listing->Reads()};
            return true;
        case AheadListing::Outcome::Unclaimed:
            // Nobody read it: the examination reads it itself.
            feed = {ahead_->OldestFolder(), file.name.c_str()};
            return true;
        case AheadListing::Outcome::GivenUp:
            break;
        }
    } else {
        read = ahead_->Await(index);
    }
    if (!read && abandoned.load(std::memory_order_relaxed)) return false;
    // A read given up, stuck in a dead mount after a stop: the file is
    // examined as one whose size cannot be read.
    if (!read) {
        LogFileFailure("no answer for the size of", pending.chunk.folder, file.name);
        feed = {-1, file.name.c_str()};
        return true;
    }
    feed = {ahead_->OldestFolder(), file.name.c_str(), file.sizes.read, file.reads};
    return true;
}

// Examines the oldest chunk in flight, reading what is not read yet.
void ChunkPipeline::ExamineOldest() {
    Pending& pending = pending_[ahead_->OldestSlot()];
    const Chunk& chunk = pending.chunk;
    // However this ends, the chunk is retired, and its folder closed once no
    // helper can read in it.
    const struct RetireOnExit {
        ChunkPipeline& pipeline;
        Pending& pending;
        ~RetireOnExit() {
            if (pending.owned.valid()) --pipeline.foldersAhead_;
            // Its readers read nothing more (what a stop left unread included).
            if (pending.listing && pending.chunk.last) pending.listing->Close();
            pending.listing.reset();
            pipeline.ahead_->RetireOldest(std::move(pending.owned), pipeline.closedFolders_);
        }
    } retire{*this, pending};
    if (chunk.first) examiner_.FolderBegins(chunk);
    const std::atomic<bool>& abandoned = tokens_->AbandonedFlag();
    const std::size_t count = ahead_->OldestCount();
    for (std::size_t i = 0; i < count; ++i) {
        // An abandoned listing ends at its next entry, as an unchunked one does.
        if (abandoned.load(std::memory_order_relaxed)) break;
        SizeFeed feed{-1, nullptr};
        if (!FeedOf(pending, i, feed)) break;
        try {
            examiner_.Examine(chunk, ahead_->OldestFile(i).name, feed);
        } catch (...) {
            // A failure with one file leaves that file as far as it got.
            LogFileFailure("failed at", chunk.folder, ahead_->OldestFile(i).name);
        }
    }
    namesAhead_ -= count;
    if (chunk.last) examiner_.FolderEnds(chunk);
}

// Examines the oldest chunks whose files are all read already.
void ChunkPipeline::ExamineRead() {
    while (ahead_->InFlight() > 0 && OldestRead())
        ExamineOldest();
}

bool ChunkPipeline::OldestRead() const {
    const Pending& pending = pending_[ahead_->OldestSlot()];
    if (!pending.listing) return ahead_->OldestRead();
    return std::all_of(pending.entries.begin(), pending.entries.end(),
                       [&](std::size_t entry) { return pending.listing->IsRead(entry); });
}

void ChunkPipeline::ExamineAll() {
    while (ahead_->InFlight() > 0)
        ExamineOldest();
}

void ChunkPipeline::LetGoOfFolders() {
    ExamineAll();
    closedFolders_.CloseAll();
}
