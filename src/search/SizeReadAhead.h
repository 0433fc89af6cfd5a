#pragma once

#include "search/RunTokens.h"

#include "platform/system/DescriptorBatch.h"
#include "platform/system/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// itself rather than wait, and only waits for the few a helper has in hand:
// a short spin, then asleep until a helper has read them or the run is
// stopped. Every size is a real read (platform::ReadableFileSizeAt, which
// opens nothing), made after the listing saw the name.
//
// A helper can be stuck in a read for as long as a dead mount hangs. Once
// the run is stopped the walk waits for such a read only kStuckRead, then
// gives it up: the file gets no size, nothing more is read in its folder,
// and the chunk and the folder's descriptor are left to the helper, which
// owns them with everything else it touches and lets them go when it is out.
// So the walk can end while a helper is still inside the kernel.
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
    // How long a stopped walk still waits for a read a helper has in hand
    // before it takes it for stuck in a dead mount: a read takes
    // microseconds, one on a slow network share milliseconds, and a stop
    // that makes a file sizeless must not come from a machine that is only
    // busy.
    static constexpr std::chrono::milliseconds kStuckRead{2000};
    // Helpers reading in one folder at once where calls wait: some servers
    // answer lookups in one folder one at a time (a FUSE server without
    // parallel directory operations, 7 ms a lookup with 32 readers in one
    // folder against 1 ms spread over folders), so more would only queue
    // there; a second one still overlaps the per-file permission calls.
    static constexpr int kReadersPerFolder = 2;

    struct Sizes {
        std::int64_t read[kMaxReads] = {};
    };
    struct File {
        std::string name;
        Sizes sizes;
        int reads = 0; // how many of `sizes` were read
        std::atomic<bool> ready{false};
    };

    // Starts up to `helpers` threads (fewer when the system gives fewer,
    // none for 0: the walk then reads every size itself). They read nothing
    // once the run is abandoned. Where `callsWait` (a network or FUSE
    // mount), each helper reads one file at a time, in the oldest folder
    // fewer than kReadersPerFolder read in, and the walk reads only in the
    // folder it waits for: a call there takes milliseconds, and a take of
    // files read for a later folder would hold the walk as long.
    SizeReadAhead(int helpers, std::shared_ptr<RunTokens> tokens, bool callsWait = false);
    // Ends the helpers: joins them, or, once a read was given up, leaves
    // them to end on their own when the kernel lets them go.
    ~SizeReadAhead();
    SizeReadAhead(const SizeReadAhead&) = delete;
    SizeReadAhead& operator=(const SizeReadAhead&) = delete;

    std::size_t Helpers() const { return threads_.size(); }

    // Walk side. Chunks published and not yet retired, oldest first.
    std::size_t InFlight() const;
    bool Full() const { return InFlight() == kSlots; }
    // The slot the next chunk is filled in (only while not Full()), and the
    // name of its file `index`.
    std::size_t FillSlot() const;
    std::string& NameSlot(std::size_t index);
    // Publishes that chunk: its files [0, count) in the open folder
    // `folder`, each to be read `reads` times; with `readElsewhere` nobody
    // reads them here (their sizes come from a listing read ahead).
    void Publish(int folder, std::size_t count, int reads, bool readElsewhere = false);
    // The oldest chunk in flight (only while InFlight() > 0).
    std::size_t OldestSlot() const;
    // The oldest chunk's file count.
    std::size_t OldestCount() const;
    // The folder the oldest chunk's names are in, to read them again; -1
    // once a read in it was given up (nothing more is read there).
    int OldestFolder() const;
    // Every file of the oldest chunk is read.
    bool OldestRead() const;
    // Waits until file `index` of the oldest chunk is read, reading what
    // nobody has taken meanwhile; false when its read was given up (the run
    // is abandoned, or stopped and the read stuck).
    bool Await(std::size_t index);
    const File& OldestFile(std::size_t index) const;
    // Ends the oldest chunk: once this returns, no helper reads any more of
    // it. `folder`, when valid, is the chunk's folder, which the walk is done
    // with: it goes to `closing`, or, while a helper stuck in it may still
    // read there, to the helpers, who close it when the last one is out.
    void RetireOldest(platform::UniqueFd folder, platform::DescriptorBatch& closing);

private:
    struct Chunk;
    struct State;

    // Reads, for the walk, a take of the chunks after the oldest; false
    // when nothing is left to take.
    bool ReadLater();
    // Waits until `done()` holds: false when it gave up instead (see Await
    // and RetireOldest).
    template <typename Done> bool WaitUntil(Done done, bool quitWhenAbandoned);
    // Nothing more is read in `folder`, and the helpers are left to end on
    // their own.
    void GiveUp(int folder);
    bool Given(int folder) const;
    // The oldest chunk, with a helper stuck in it, is left to that helper;
    // its slot gets a new chunk.
    void LeaveOldestBehind();

    // Everything a helper touches, owned by the helpers and the walk alike:
    // the last one out frees it.
    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;
    bool gaveUp_ = false;
    std::vector<int> givenFolders_; // folders nothing more is read in
};
