#include "search/AheadListing.h"

#include "platform/system/FileSize.h"

#include <algorithm>
#include <optional>

void AheadListing::ReadFilesOf(std::shared_ptr<const platform::Wildcard> mask, int reads,
                               std::shared_ptr<WantedSlot> wanted) {
    mask_ = std::move(mask);
    wanted_ = std::move(wanted);
    reads_ = std::clamp(reads, 1, SizeReadAhead::kMaxReads);
    sizes_.assign(entries.size(), Sizes{});
    ready_ = std::make_unique<std::atomic<bool>[]>(entries.size());
}

bool AheadListing::ReadNext(int folder, RunTokens& tokens) {
    // A stop ends every read at its next entry.
    if (tokens.Stopped()) return false;
    // Claimed only while open, so a close knows exactly what was claimed.
    std::size_t index = next_.load(std::memory_order_relaxed);
    do {
        if ((index & kClosed) != 0 || index >= entries.size()) return false;
    } while (!next_.compare_exchange_weak(index, index + 1, std::memory_order_relaxed));
    const platform::KeptEntry& e = entries[index];
    if (!platform::IsDotOrEmpty(e.name) &&
        platform::KeptEntryPasses(e, *mask_, platform::kListFiles)) {
        for (int r = 0; r < reads_; ++r)
            sizes_[index].read[r] = platform::ReadableFileSizeAt(folder, e.name.c_str());
    }
    ready_[index].store(true, std::memory_order_release);
    WakeWalk(tokens);
    return true;
}

void AheadListing::Left(RunTokens& tokens) {
    readers_.fetch_sub(1, std::memory_order_release);
    WakeWalk(tokens);
}

void AheadListing::WakeWalk(RunTokens& tokens) const {
    // Pairs with the fence in Await: either the walk sees what this reader
    // did, or this reader sees the walk waiting.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (walkWaiting_.load(std::memory_order_relaxed)) tokens.Wake();
}

AheadListing::Outcome AheadListing::Await(std::size_t index, RunTokens& tokens) {
    if (Ready(index)) return Outcome::Read;
    if (gaveUp_) return Outcome::GivenUp;
    if (closed_ && index >= claimedAtClose_) return Outcome::Unclaimed;
    // The readers' threads join this listing first while the walk waits.
    if (wanted_) wanted_->store(this, std::memory_order_relaxed);
    const struct Waiting {
        AheadListing& listing;
        ~Waiting() {
            listing.walkWaiting_.store(false, std::memory_order_relaxed);
            if (listing.wanted_) listing.wanted_->store(nullptr, std::memory_order_relaxed);
        }
    } waiting{*this};
    std::optional<RunTokens::Clock::time_point> deadline;
    for (;;) {
        const std::uint64_t seen = tokens.Wakes();
        walkWaiting_.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (Ready(index)) return Outcome::Read;
        // Every reader has left, having read what it claimed.
        if (readers_.load(std::memory_order_acquire) == 0) {
            Close();
            return Ready(index) ? Outcome::Read : Outcome::Unclaimed;
        }
        if (tokens.Stopped()) {
            // Nobody claims anything more; a read in hand may be stuck in a
            // dead mount, and is waited for only a while (not at all once
            // nothing more is shown).
            Close();
            if (index >= claimedAtClose_) return Outcome::Unclaimed;
            const auto now = RunTokens::Clock::now();
            if (!deadline) deadline = now + SizeReadAhead::kStuckRead;
            if (tokens.Abandoned() || now >= *deadline) {
                gaveUp_ = true;
                return Outcome::GivenUp;
            }
        }
        if (closed_ && index >= claimedAtClose_) return Outcome::Unclaimed;
        tokens.Sleep(seen, deadline);
    }
}

void AheadListing::Close() {
    if (closed_) return;
    closed_ = true;
    claimedAtClose_ = next_.fetch_or(kClosed) & ~kClosed;
}
