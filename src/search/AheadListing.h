#pragma once

#include "search/RunTokens.h"
#include "search/SizeReadAhead.h"

#include "platform/system/EntryListing.h"
#include "platform/text/Wildcard.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A folder read whole ahead of the walk (FolderReadAhead), and the sizes of
// its files, which the threads ahead read into it in listing order while
// the walk is busy elsewhere, one or two at a time. Each entry is claimed
// by one reader; the walk, when it comes to the files, takes each file's
// sizes once they are read, or closes the listing and reads itself what
// nobody claimed.
class AheadListing : public platform::KeptListing {
public:
    using Sizes = SizeReadAhead::Sizes;

    // Where the walk says which listing it waits for, if any.
    using WantedSlot = std::atomic<const AheadListing*>;

    // Readers may begin once the entries are in: the files whose sizes are
    // read are those a files listing with `mask` passes, each `reads` times.
    // While the walk waits here it says so in `wanted`.
    void ReadFilesOf(std::shared_ptr<const platform::Wildcard> mask, int reads,
                     std::shared_ptr<WantedSlot> wanted = nullptr);
    int Reads() const { return reads_; }

    // Reader side. Claims the next entry and reads its sizes in the open
    // `folder` (nothing for an entry that is no such file); false when
    // every entry is claimed, the listing is closed or the run stopped. The
    // walk is woken when it waits here.
    bool ReadNext(int folder, RunTokens& tokens);
    // Readers in it, counted by whoever lets them in; the walk closes a
    // listing nobody reads any more.
    void Joined() { readers_.fetch_add(1, std::memory_order_relaxed); }
    void Left(RunTokens& tokens);
    int Readers() const { return readers_.load(std::memory_order_relaxed); }
    // Entries nobody has claimed yet, and nobody will once it is closed.
    std::size_t Unclaimed() const {
        const std::size_t next = next_.load(std::memory_order_relaxed);
        return (next & kClosed) != 0 ? 0 : entries.size() - next;
    }
    // The folder is no longer the one listed: nobody claims anything more.
    void CloseToReaders() { next_.fetch_or(kClosed); }

    // Walk side. What became of an entry's sizes.
    enum class Outcome : std::uint8_t {
        Read,      // SizesOf(index) holds them
        Unclaimed, // nobody read them, nor will: the walk reads them itself
        GivenUp,   // a reader has them in hand and does not answer: the run
                   // is abandoned, or stopped kStuckRead ago; nothing more
                   // is read in this folder
    };
    // Waits until entry `index`'s sizes are read, asleep, for as long as
    // anyone reads them: once every reader has left, or the run is
    // stopped, nobody claims anything more (the listing is closed).
    Outcome Await(std::size_t index, RunTokens& tokens);
    const Sizes& SizesOf(std::size_t index) const { return sizes_[index]; }
    // Entry `index`'s sizes are read: Await would not wait.
    bool IsRead(std::size_t index) const { return Ready(index); }
    // Nobody claims anything more; entries claimed already are still read.
    void Close();

private:
    // Set in `next_` once nobody claims anything more; beyond any entry
    // count.
    static constexpr std::size_t kClosed = std::size_t{1} << 62;

    bool Ready(std::size_t index) const { return ready_[index].load(std::memory_order_acquire); }
    void WakeWalk(RunTokens& tokens) const;

    std::shared_ptr<const platform::Wildcard> mask_;
    int reads_ = 1;
    std::vector<Sizes> sizes_;                   // per entry
    std::unique_ptr<std::atomic<bool>[]> ready_; // per entry: its sizes are in
    std::atomic<std::size_t> next_{0};           // the next entry nobody has claimed, | kClosed
    std::atomic<int> readers_{0};
    std::atomic<bool> walkWaiting_{false};
    std::shared_ptr<WantedSlot> wanted_;
    // The walk's own: whether it closed the listing, how many entries were
    // claimed by then, and whether it gave up a read here.
    bool closed_ = false;
    std::size_t claimedAtClose_ = 0;
    bool gaveUp_ = false;
};
