#pragma once

#include "platform/system/FileSize.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reads the sizes of the files of a folder on helper threads, ahead of the
// walk that examines them in listing order. The walk fills a chunk with the
// names its listing matched and publishes it; helpers and the walk then take
// the chunk's files in order, each reading the next file nobody has taken.
// The walk asks for the files in order: one already read is handed over at
// once, and while the one it needs is still being read by a helper, the walk
// reads later ones itself rather than wait. Every size is a real read (the
// safe one of platform::FileSizeReader), made after the listing saw the name.
//
// The folder's descriptor is the walk's: it must stay open until Retire()
// has returned, after which no helper touches the chunk or the folder.
class SizeReadAhead {
public:
    // Names a chunk holds: a few thousand entries ahead at most, and large
    // enough that a huge folder costs few hand-overs.
    static constexpr std::size_t kChunk = 1024;
    // The most reads of one file (the size filter reads the size twice).
    static constexpr int kMaxReads = 2;

    struct File {
        std::string name;
        std::int64_t sizes[kMaxReads] = {};
        int reads = 0; // how many of `sizes` were read
        std::atomic<bool> ready{false};
    };

    // Starts up to `helpers` threads (fewer when the system gives fewer).
    // They read nothing once `abandoned` is raised.
    SizeReadAhead(int helpers, const std::atomic<bool>& abandoned);
    ~SizeReadAhead(); // ends and joins the helpers
    SizeReadAhead(const SizeReadAhead&) = delete;
    SizeReadAhead& operator=(const SizeReadAhead&) = delete;

    std::size_t Helpers() const { return threads_.size(); }

    // Walk side. Between Retire() and Publish(): the slot to fill.
    std::string& NameSlot(std::size_t index) { return files_[index].name; }
    // Files [0, count) of the open folder `folder` are to be read, `reads`
    // times each.
    void Publish(int folder, std::size_t count, int reads);
    // File `index` of the published chunk, read; the walk reads with
    // `reader` (its own) the files it takes.
    const File& Await(std::size_t index, const platform::FileSizeReader& reader);
    // Once this returns, no helper reads any more of the chunk.
    void Retire();

private:
    void Help();
    // Reads the next file nobody has taken; false when none is left.
    bool ReadNext(const platform::FileSizeReader& reader);

    const std::atomic<bool>& abandoned_;
    std::unique_ptr<File[]> files_;

    // The published chunk; written by the walk only while no helper is in it.
    int folder_ = -1;
    std::size_t count_ = 0;
    int reads_ = 1;
    std::atomic<std::size_t> next_{0};        // the next file nobody has taken
    std::atomic<bool> open_{false};           // a chunk is published and not retired
    std::atomic<std::uint64_t> published_{0}; // chunks published so far
    std::atomic<int> inChunk_{0};             // helpers inside the chunk

    // Idle helpers sleep here once they have waited a while for a chunk.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> quit_{false};
    std::vector<std::thread> threads_;
};
