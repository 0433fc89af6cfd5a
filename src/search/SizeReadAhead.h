#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reads the sizes of the files the walk will examine, on helper threads,
// ahead of the walk. The walk lists a folder's matching names into a chunk
// and publishes it, then goes on listing the folders after it while the
// helpers read; it examines the chunks in the order it published them, each
// once all its files are read. Several chunks are in flight at once, so the
// helpers always have files to read while the walk lists and assembles rows.
//
// Everyone takes a chunk's files a few at a time, in order. The walk, when it
// needs a chunk whose files are not all read yet, reads the rest of them
// itself rather than wait, and only waits for the few a helper has in hand.
// Every size is a real read (platform::ReadableFileSizeAt, which opens
// nothing), made after the listing saw the name.
//
// A chunk's folder descriptor is the walk's: it must stay open until the
// chunk is retired, after which no helper touches the chunk or the folder.
class SizeReadAhead {
public:
    // Names a chunk holds: large enough that a huge folder costs few
    // hand-overs, small enough that its first rows are not held back long.
    static constexpr std::size_t kChunk = 256;
    // Chunks in flight: a folder's files are a chunk of their own, so this
    // is how many folders the listing may run ahead of the rows.
    static constexpr std::size_t kSlots = 64;
    // The most reads of one file (the size filter reads the size twice).
    static constexpr int kMaxReads = 2;
    // Files taken at once by a helper or the walk: one hand-over (two
    // shared counters touched) per take rather than per file, few enough
    // that two threads share a small folder's files.
    static constexpr std::size_t kTake = 8;
    // The same for a walk without helpers: nobody to share with.
    static constexpr std::size_t kTakeAlone = 16;

    struct File {
        std::string name;
        std::int64_t sizes[kMaxReads] = {};
        int reads = 0; // how many of `sizes` were read
        std::atomic<bool> ready{false};
    };

    // Starts up to `helpers` threads (fewer when the system gives fewer,
    // none for 0: the walk then reads every size itself). They read nothing
    // once `abandoned` is raised.
    SizeReadAhead(int helpers, const std::atomic<bool>& abandoned);
    ~SizeReadAhead(); // ends and joins the helpers
    SizeReadAhead(const SizeReadAhead&) = delete;
    SizeReadAhead& operator=(const SizeReadAhead&) = delete;

    std::size_t Helpers() const { return threads_.size(); }

    // Walk side. Chunks published and not yet retired, oldest first.
    std::size_t InFlight() const { return published_ - retired_; }
    bool Full() const { return InFlight() == kSlots; }
    // The slot the next chunk is filled in (only while not Full()), and the
    // name of its file `index`.
    std::size_t FillSlot() const { return published_ % kSlots; }
    std::string& NameSlot(std::size_t index) { return chunks_[FillSlot()].files[index].name; }
    // Publishes that chunk: its files [0, count) in the open folder
    // `folder`, each to be read `reads` times.
    void Publish(int folder, std::size_t count, int reads);
    // The oldest chunk in flight (only while InFlight() > 0).
    std::size_t OldestSlot() const { return retired_ % kSlots; }
    // The oldest chunk's file count, and the folder its names are in.
    std::size_t OldestCount() const {
        return chunks_[OldestSlot()].count.load(std::memory_order_relaxed);
    }
    int OldestFolder() const { return chunks_[OldestSlot()].folder; }
    // Every file of the oldest chunk is read.
    bool OldestRead() const;
    // File `index` of the oldest chunk, read; the walk reads what nobody
    // has taken.
    const File& Await(std::size_t index);
    // Ends the oldest chunk: once this returns, no helper reads any of it.
    void RetireOldest();

private:
    struct Chunk {
        std::unique_ptr<File[]> files = std::make_unique<File[]>(kChunk);
        // Written by the walk only while the chunk is not published.
        int folder = -1;
        // Atomic so a helper may look at it before it enters: that of the
        // chunk before in this slot only tells it whether to enter.
        std::atomic<std::size_t> count{0};
        int reads = 1;
        std::atomic<std::size_t> next{0}; // the next file nobody has taken
        std::atomic<std::size_t> read{0}; // files read
        // 1 + the chunk's number while it is published, 0 once retired: a
        // helper reads in it only while the ticket is the one it came for.
        std::atomic<std::uint64_t> ticket{0};
        std::atomic<int> inside{0}; // helpers reading in it
    };

    void Help();
    // Reads the next files of `chunk`, in `folder`, nobody has taken; false
    // when none is left.
    bool ReadNext(Chunk& chunk, int folder);
    // The walk reads a take of the chunks after the oldest; false when
    // nothing is left to take.
    bool ReadLater();
    // One pass over the chunks in flight; true when it read anything.
    bool HelpOnce();

    const std::atomic<bool>& abandoned_;
    const std::size_t take_; // kTake with helpers, else kTakeAlone
    std::unique_ptr<Chunk[]> chunks_;
    // Chunks published and retired so far; only the walk writes them.
    std::atomic<std::uint64_t> published_{0};
    std::atomic<std::uint64_t> retired_{0};

    // Idle helpers sleep here once they have looked a while for work.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> quit_{false};
    std::vector<std::thread> threads_;
};
