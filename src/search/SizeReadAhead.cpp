#include "search/SizeReadAhead.h"

#include "platform/system/Logging.h"

#include <chrono>
#include <system_error>

namespace {

// How long an idle helper keeps looking for the next chunk before it sleeps:
// longer than the walk usually spends between two folders' files, so a busy
// walk wakes nobody, short enough that an idle one costs no core.
constexpr std::chrono::microseconds kIdleSpin{500};

} // namespace

SizeReadAhead::SizeReadAhead(int helpers, const std::atomic<bool>& abandoned)
    : abandoned_(abandoned), files_(std::make_unique<File[]>(kChunk)) {
    threads_.reserve(static_cast<std::size_t>(helpers > 0 ? helpers : 0));
    for (int i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([this] { Help(); });
        } catch (const std::system_error&) {
            // No more threads to be had: the walk does with those it has.
            qCDebug(lcBuscador) << "walk: read-ahead with" << threads_.size() << "helpers";
            break;
        }
    }
}

SizeReadAhead::~SizeReadAhead() {
    quit_.store(true);
    {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
    for (std::thread& t : threads_)
        t.join();
}

void SizeReadAhead::Publish(int folder, std::size_t count, int reads) {
    folder_ = folder;
    count_ = count;
    reads_ = reads < 1 ? 1 : (reads > kMaxReads ? kMaxReads : reads);
    for (std::size_t i = 0; i < count; ++i)
        files_[i].ready.store(false, std::memory_order_relaxed);
    next_.store(0, std::memory_order_relaxed);
    open_.store(true);
    published_.fetch_add(1);
    if (sleepers_.load() > 0) {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
}

bool SizeReadAhead::ReadNext(const platform::FileSizeReader& reader) {
    if (next_.load(std::memory_order_relaxed) >= count_) return false;
    const std::size_t index = next_.fetch_add(1);
    if (index >= count_) return false;
    File& file = files_[index];
    for (int r = 0; r < reads_; ++r)
        file.sizes[r] = reader.Read(folder_, file.name.c_str());
    file.reads = reads_;
    file.ready.store(true, std::memory_order_release);
    return true;
}

const SizeReadAhead::File& SizeReadAhead::Await(std::size_t index,
                                                const platform::FileSizeReader& reader) {
    File& file = files_[index];
    while (!file.ready.load(std::memory_order_acquire)) {
        // A helper has it in hand: read a later one meanwhile, and only
        // when none is left, let the helper finish.
        if (!ReadNext(reader)) std::this_thread::yield();
    }
    return file;
}

void SizeReadAhead::Retire() {
    open_.store(false);
    while (inChunk_.load() != 0)
        std::this_thread::yield();
}

void SizeReadAhead::Help() {
    const platform::FileSizeReader reader; // this thread's own
    std::uint64_t seen = 0;                // the last chunk this helper finished
    while (!quit_.load()) {
        const std::uint64_t chunk = published_.load();
        if (chunk == seen) {
            // Nothing new: look again for a while, then sleep until a chunk
            // is published.
            const auto until = std::chrono::steady_clock::now() + kIdleSpin;
            while (published_.load() == seen && !quit_.load() &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (published_.load() != seen || quit_.load()) continue;
            std::unique_lock lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return published_.load() != seen || quit_.load(); });
            sleepers_.fetch_sub(1);
            continue;
        }
        // Entered only while that very chunk is still open: Retire() waits
        // for every helper inside, so the folder stays open while it reads.
        inChunk_.fetch_add(1);
        if (open_.load() && published_.load() == chunk) {
            while (!abandoned_.load(std::memory_order_relaxed) && ReadNext(reader)) {
            }
        }
        inChunk_.fetch_sub(1);
        seen = chunk;
    }
}
