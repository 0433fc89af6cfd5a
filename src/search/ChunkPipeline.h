#pragma once

#include "search/RunTokens.h"
#include "search/AheadListing.h"
#include "search/SizeReadAhead.h"

#include "platform/system/DescriptorBatch.h"
#include "platform/system/EntryListing.h"
#include "platform/system/FileSize.h"
#include "platform/system/FolderReach.h"
#include "platform/system/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sizes of one file, in the order its examination asks for them: those
// read ahead first, then read afresh.
struct SizeFeed {
    int folder; // -1 once nothing more may be read there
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
    // Asked once a read found no size: whether the name has gone from its
    // folder since it was listed (a link that leads nowhere is still there).
    bool Gone() const { return folder >= 0 && platform::EntryGoneAt(folder, name); }
};

// A walk's files on their way to its rows. The walk lists each folder's
// files that match into chunks (SizeReadAhead::kChunk names at most) and
// hands them to the read-ahead's helpers, then goes on with the next folders
// while they read the sizes; the chunks are examined (Examiner) in the order
// they were listed, each once its sizes are read, whatever the helper count,
// the walk reading itself whatever nobody has taken yet rather than wait.
// Without helpers each chunk is examined as soon as it is listed. The
// listing stays a few thousand names and at most `held` folders ahead of the
// rows, and the folders it is done with are closed a few dozen at a time,
// once no helper can read in them.
class ChunkPipeline {
public:
    // What the examination knows of a chunk's folder.
    struct Chunk {
        std::string folder;            // the folder's path, ending in "/"
        platform::FolderOrigin origin; // which folder that was, for the rows' actions
        bool first = false;            // the folder's first chunk
        std::string statusName;        // ... and the name the status line shows after the folder
        bool last = false;             // the folder's last chunk
    };

    // What the walk does with the chunks, on its own thread.
    class Examiner {
    public:
        // How many times each file of a chunk about to be handed over is
        // read ahead (1, or SizeReadAhead::kMaxReads).
        virtual int ReadsAhead() = 0;
        // Before the files of a folder's first chunk.
        virtual void FolderBegins(const Chunk& chunk) = 0;
        // Each file, in listing order; a failure leaves that file as far as
        // it got, and the next file is examined.
        virtual void Examine(const Chunk& chunk, const std::string& name, SizeFeed sizes) = 0;
        // After the files of a folder's last chunk.
        virtual void FolderEnds(const Chunk& chunk) = 0;

    protected:
        ~Examiner() = default;
    };

    // `helpers` threads (none for 0) read the sizes; once `tokens` is
    // abandoned nothing more is read or examined. The files listed are
    // those matching `mask`; with `listedBefore` each folder's listing is
    // started again from its beginning (the walk listed it for its
    // subfolders). `callsWait`: the folders are on a network or FUSE mount
    // (see SizeReadAhead).
    ChunkPipeline(int helpers, std::shared_ptr<RunTokens> tokens, std::size_t held,
                  std::string mask, bool listedBefore, Examiner& examiner, bool callsWait = false);
    ChunkPipeline(const ChunkPipeline&) = delete;
    ChunkPipeline& operator=(const ChunkPipeline&) = delete;

    // The helpers that were started.
    std::size_t Helpers() const { return ahead_->Helpers(); }

    // Lists the files of the open folder `folder` (at `path`, ending in "/";
    // `origin` for its rows) into chunks and hands them over, examining
    // older chunks meanwhile. The folder's descriptor goes with its last
    // chunk and is closed once that is retired; when no file matches, the
    // status line shows `lastSeen` after the folder. With `kept` (the
    // folder's listing read whole) the files come from it instead; with
    // `ahead` (that listing, read ahead of the walk) so do their sizes,
    // which its readers read meanwhile.
    void ListFiles(platform::UniqueFd& folder, const std::string& path, std::string lastSeen,
                   const platform::FolderOrigin& origin,
                   const std::shared_ptr<const platform::KeptListing>& kept = nullptr,
                   const std::shared_ptr<AheadListing>& ahead = nullptr);
    // Examines every chunk in flight.
    void ExamineAll();
    // Examines every chunk in flight and closes every folder waiting to be
    // closed: the walk is out of descriptors.
    void LetGoOfFolders();

private:
    // A chunk handed over and not yet examined.
    struct Pending {
        Chunk chunk;
        platform::UniqueFd owned; // the folder, closed once its last chunk is done
        // The listing read ahead the sizes come from, when they do, and each
        // file's entry in it.
        std::shared_ptr<AheadListing> listing;
        std::vector<std::size_t> entries;
    };

    void PublishChunk(platform::EntryRecord& rec, bool& found, bool first,
                      platform::UniqueFd& folder, int folderFd, const std::string& path,
                      const platform::FolderOrigin& origin,
                      const std::shared_ptr<AheadListing>& listing);
    void ExamineOldest();
    // What the examination of file `index` of the oldest chunk reads its
    // sizes from; false when it examines nothing more (abandoned).
    bool FeedOf(const Pending& pending, std::size_t index, SizeFeed& feed);
    void ExamineRead();
    // Every file of the oldest chunk is read.
    bool OldestRead() const;

    Examiner& examiner_;
    const std::shared_ptr<RunTokens> tokens_;
    const std::string mask_;
    const bool listedBefore_;
    // The most folders whose descriptor goes with a chunk in flight, and
    // the most waiting to be closed.
    const std::size_t held_;
    // Indexed like the read-ahead's slots. Declared before it, so the
    // helpers are joined before any folder in it is closed.
    std::vector<Pending> pending_;
    std::unique_ptr<SizeReadAhead> ahead_;
    // Files handed over and not yet examined: the listing stays at most
    // kNamesAhead ahead of the rows.
    std::size_t namesAhead_ = 0;
    // Folders in flight to the rows whose descriptor goes with their chunk.
    std::size_t foldersAhead_ = 0;
    // Folders done with, closed a few dozen at a time.
    platform::DescriptorBatch closedFolders_;
};

// The helper count a walk starts with when `asked` is asked for: for a
// negative count (kAutomaticHelpers), one per core this process may run
// on beyond the walk's own, so a process bound to one core has none; never
// more than the walk's own thread can keep busy.
int ReadAheadHelpersFor(int asked);
// The same for a walk on a file system whose calls wait for a server
// (`callsWait`): automatically, as many as the waiting asks for, well above
// the core count; else as above.
int ReadAheadHelpersFor(int asked, bool callsWait);
// The threads that list folders ahead of the walk (FolderReadAhead) when
// `asked` helpers are asked for: automatically none on a file system whose
// calls do not wait (the walk lists faster than a hand-over would cost),
// many on one whose calls do; as many as asked otherwise, within a bound.
int ListAheadThreadsFor(int asked, bool callsWait);
