#include "search/SizeReadAhead.h"

#include "platform/system/FileSize.h"
#include "platform/system/Logging.h"
#include "platform/system/TThread.h"

#include <algorithm>
#include <thread>
#include <system_error>

namespace {

// How many times an idle helper looks for work before it sleeps: about a
// tenth of a millisecond, longer than the walk usually takes to list the
// next folder, so a busy walk wakes nobody, short enough that an idle one
// costs no core. Counted, not timed: reading a clock may itself be a system
// call on a virtual machine.
constexpr int kIdleLooks = 2000;

// One short wait in a spin: tells the core this thread only waits, and
// costs no system call (a yield to the scheduler costs one each time).
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits for another thread a little longer each time: a few short pauses
// first, then the core is given up, since the thread waited for may itself
// be waiting for a core (on a busy machine, or one with a single core).
class Backoff {
public:
    void Wait() {
        if (spins_ < kSpins) {
            ++spins_;
            Relax();
        } else {
            std::this_thread::yield();
        }
    }

private:
    // About as long as reading a take of files: on a machine with a core
    // for each thread the wait ends before any system call.
    static constexpr int kSpins = 1024;
    int spins_ = 0;
};

} // namespace

SizeReadAhead::SizeReadAhead(int helpers, const std::atomic<bool>& abandoned)
    : abandoned_(abandoned), take_(helpers > 0 ? kTake : kTakeAlone),
      chunks_(std::make_unique<Chunk[]>(kSlots)) {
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
    const std::uint64_t number = published_.load();
    Chunk& chunk = chunks_[number % kSlots];
    chunk.folder = folder;
    chunk.count.store(count, std::memory_order_relaxed);
    chunk.reads = std::clamp(reads, 1, kMaxReads);
    for (std::size_t i = 0; i < count; ++i)
        chunk.files[i].ready.store(false, std::memory_order_relaxed);
    chunk.next.store(0, std::memory_order_relaxed);
    chunk.read.store(0, std::memory_order_relaxed);
    chunk.ticket.store(number + 1);
    published_.store(number + 1);
    if (sleepers_.load() > 0) {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    }
}

bool SizeReadAhead::ReadNext(Chunk& chunk, int folder) {
    const std::size_t count = chunk.count.load(std::memory_order_relaxed);
    if (chunk.next.load(std::memory_order_relaxed) >= count) return false;
    const std::size_t first = chunk.next.fetch_add(take_);
    if (first >= count) return false;
    const std::size_t end = std::min(first + take_, count);
    for (std::size_t i = first; i < end; ++i) {
        File& file = chunk.files[i];
        for (int r = 0; r < chunk.reads; ++r)
            file.sizes[r] = platform::ReadableFileSizeAt(folder, file.name.c_str());
        file.reads = chunk.reads;
        file.ready.store(true, std::memory_order_release);
    }
    chunk.read.fetch_add(end - first, std::memory_order_release);
    return true;
}

bool SizeReadAhead::OldestRead() const {
    const Chunk& chunk = chunks_[OldestSlot()];
    return chunk.read.load(std::memory_order_acquire) ==
           chunk.count.load(std::memory_order_relaxed);
}

const SizeReadAhead::File& SizeReadAhead::Await(std::size_t index) {
    Chunk& chunk = chunks_[OldestSlot()];
    File& file = chunk.files[index];
    Backoff backoff;
    while (!file.ready.load(std::memory_order_acquire)) {
        // A helper has it in hand: read later ones meanwhile, of this chunk
        // or the ones after it, and only when none is left, let the helper
        // finish.
        if (!ReadNext(chunk, chunk.folder) && !ReadLater()) backoff.Wait();
    }
    return file;
}

bool SizeReadAhead::ReadLater() {
    // The walk's own chunks: none is retired while it reads.
    const std::uint64_t end = published_.load();
    for (std::uint64_t number = retired_.load() + 1; number < end; ++number) {
        Chunk& chunk = chunks_[number % kSlots];
        if (ReadNext(chunk, chunk.folder)) return true;
    }
    return false;
}

void SizeReadAhead::RetireOldest() {
    Chunk& chunk = chunks_[OldestSlot()];
    chunk.ticket.store(0);
    Backoff backoff;
    while (chunk.inside.load() != 0)
        backoff.Wait();
    retired_.store(retired_.load() + 1);
}

bool SizeReadAhead::HelpOnce() {
    bool worked = false;
    const std::uint64_t end = published_.load();
    for (std::uint64_t number = retired_.load(); number < end; ++number) {
        Chunk& chunk = chunks_[number % kSlots];
        // Every file taken already: nothing to enter for.
        if (chunk.next.load(std::memory_order_relaxed) >=
            chunk.count.load(std::memory_order_relaxed))
            continue;
        // Entered only while that very chunk is still published: retiring it
        // waits for every helper inside, so its folder stays open meanwhile.
        chunk.inside.fetch_add(1);
        if (chunk.ticket.load() == number + 1) {
            while (!abandoned_.load(std::memory_order_relaxed) && ReadNext(chunk, chunk.folder))
                worked = true;
        }
        chunk.inside.fetch_sub(1);
    }
    return worked;
}

void SizeReadAhead::Help() {
    platform::RunBehindTheWindow();
    int idle = 0;
    std::uint64_t seen = 0; // chunks published when this helper last found nothing
    while (!quit_.load()) {
        if (!abandoned_.load(std::memory_order_relaxed) && HelpOnce()) {
            idle = 0;
            continue;
        }
        const std::uint64_t now = published_.load();
        if (now != seen) {
            // Something was published since: look again before any sleep.
            seen = now;
            idle = 0;
            continue;
        }
        if (++idle < kIdleLooks) {
            Relax();
            continue;
        }
        std::unique_lock lock(mutex_);
        sleepers_.fetch_add(1);
        wake_.wait(lock, [&] { return published_.load() != seen || quit_.load(); });
        sleepers_.fetch_sub(1);
        idle = 0;
    }
}
