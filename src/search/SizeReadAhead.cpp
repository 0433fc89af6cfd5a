#include "search/SizeReadAhead.h"

#include "platform/system/FileSize.h"
#include "platform/system/Logging.h"
#include "platform/system/TThread.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

// How many times an idle helper looks for work before it sleeps: about a
// tenth of a millisecond, longer than the walk usually takes to list the
// next folder, so a busy walk wakes nobody, short enough that an idle one
// costs no core. Counted, not timed: reading a clock may itself be a system
// call on a virtual machine. Where calls wait, an idle helper sleeps at
// once: dozens of them looking would take the cores the file system's
// replies need, and a hand-over that costs a wake-up is nothing beside a
// call that takes milliseconds.
constexpr int kIdleLooks = 2000;

// How many short pauses the walk spins for a helper before it sleeps:
// about as long as a helper takes to read a take of files, so on a machine
// with a core for each thread the wait usually ends without a system call
// on either side.
constexpr int kSpins = 1024;

// One short wait in a spin: tells the core this thread only waits, and
// costs no system call (a yield to the scheduler costs one each time).
void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

struct SizeReadAhead::Chunk {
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

struct SizeReadAhead::State {
    State(std::shared_ptr<RunTokens> runTokens, std::size_t takeSize, int readersEach)
        : tokens(std::move(runTokens)), take(takeSize), readersPerFolder(readersEach) {
        for (std::size_t i = 0; i < kSlots; ++i) {
            chunks[i] = std::make_unique<Chunk>();
            slots[i].store(chunks[i].get());
        }
    }

    // Reads the next files of `chunk`, in `folder`, nobody has taken; false
    // when none is left.
    bool ReadNext(Chunk& chunk, int folder);
    // A helper has read something, or left a chunk: the walk may be
    // waiting for just that.
    void WakeWalk();
    // One pass over the chunks in flight, entering those fewer than `most`
    // helpers are in; true when it read anything.
    bool HelpOnce(int most);
    // Where readers are spread over folders: enters the oldest chunk with
    // the fewest helpers in it, reads there, and is back.
    bool HelpSpread();
    void Help();

    const std::shared_ptr<RunTokens> tokens;
    const std::size_t take; // kTake with helpers, else kTakeAlone; 1 spread
    // 0: every helper reads wherever there is something left; else how
    // many read in one folder at once (kReadersPerFolder).
    const int readersPerFolder;

    // Where the helpers find each slot's chunk. The walk puts a new chunk
    // in a slot whose chunk it left to a stuck helper.
    std::atomic<Chunk*> slots[kSlots];
    // The walk's alone while it lives; then only whoever frees the state.
    std::unique_ptr<Chunk> chunks[kSlots];          // what `slots` point at
    std::vector<std::unique_ptr<Chunk>> leftBehind; // chunks a stuck helper may still be in
    std::vector<platform::UniqueFd> parked;         // folders such a helper may still read in

    // Chunks published and retired so far; only the walk writes them.
    std::atomic<std::uint64_t> published{0};
    std::atomic<std::uint64_t> retired{0};
    // The walk is about to sleep, or asleep, in RunTokens::Sleep.
    std::atomic<bool> walkWaiting{false};

    // Idle helpers sleep here once they have looked a while for work.
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<int> sleepers{0};
    std::atomic<bool> quit{false};
};

SizeReadAhead::SizeReadAhead(int helpers, std::shared_ptr<RunTokens> tokens, bool callsWait)
    : state_(std::make_shared<State>(std::move(tokens),
                                     callsWait     ? 1
                                     : helpers > 0 ? kTake
                                                   : kTakeAlone,
                                     callsWait && helpers > 0 ? kReadersPerFolder : 0)) {
    threads_.reserve(static_cast<std::size_t>(helpers > 0 ? helpers : 0));
    for (int i = 0; i < helpers; ++i) {
        try {
            threads_.emplace_back([state = state_] { state->Help(); });
        } catch (const std::system_error&) {
            // No more threads to be had: the walk does with those it has.
            qCDebug(lcBuscador) << "walk: read-ahead with" << threads_.size() << "helpers";
            break;
        }
    }
}

SizeReadAhead::~SizeReadAhead() {
    State& s = *state_;
    s.quit.store(true);
    {
        std::lock_guard lock(s.mutex);
        s.wake.notify_all();
    }
    for (std::thread& t : threads_) {
        // One may be stuck in a read for as long as its mount hangs.
        if (gaveUp_) {
            t.detach();
        } else {
            t.join();
        }
    }
}

std::size_t SizeReadAhead::InFlight() const {
    return state_->published.load(std::memory_order_relaxed) -
           state_->retired.load(std::memory_order_relaxed);
}

std::size_t SizeReadAhead::FillSlot() const {
    return state_->published.load(std::memory_order_relaxed) % kSlots;
}

std::string& SizeReadAhead::NameSlot(std::size_t index) {
    return state_->chunks[FillSlot()]->files[index].name;
}

std::size_t SizeReadAhead::OldestSlot() const {
    return state_->retired.load(std::memory_order_relaxed) % kSlots;
}

std::size_t SizeReadAhead::OldestCount() const {
    return state_->chunks[OldestSlot()]->count.load(std::memory_order_relaxed);
}

int SizeReadAhead::OldestFolder() const {
    const int folder = state_->chunks[OldestSlot()]->folder;
    return Given(folder) ? -1 : folder;
}

const SizeReadAhead::File& SizeReadAhead::OldestFile(std::size_t index) const {
    return state_->chunks[OldestSlot()]->files[index];
}

bool SizeReadAhead::Given(int folder) const {
    return !givenFolders_.empty() &&
           std::find(givenFolders_.begin(), givenFolders_.end(), folder) != givenFolders_.end();
}

void SizeReadAhead::Publish(int folder, std::size_t count, int reads, bool readElsewhere) {
    State& s = *state_;
    const std::uint64_t number = s.published.load();
    Chunk& chunk = *s.chunks[number % kSlots];
    chunk.folder = folder;
    chunk.count.store(count, std::memory_order_relaxed);
    chunk.reads = std::clamp(reads, 1, kMaxReads);
    const std::size_t read = readElsewhere ? count : 0;
    for (std::size_t i = 0; i < count; ++i)
        chunk.files[i].ready.store(readElsewhere, std::memory_order_relaxed);
    // In a folder given up nobody takes anything.
    chunk.next.store(Given(folder) ? count : read, std::memory_order_relaxed);
    chunk.read.store(read, std::memory_order_relaxed);
    chunk.ticket.store(number + 1);
    s.published.store(number + 1);
    if (s.sleepers.load() > 0) {
        std::lock_guard lock(s.mutex);
        s.wake.notify_all();
    }
}

bool SizeReadAhead::State::ReadNext(Chunk& chunk, int folder) {
    const std::size_t count = chunk.count.load(std::memory_order_relaxed);
    if (chunk.next.load(std::memory_order_relaxed) >= count) return false;
    const std::size_t first = chunk.next.fetch_add(take);
    if (first >= count) return false;
    const std::size_t end = std::min(first + take, count);
    for (std::size_t i = first; i < end; ++i) {
        File& file = chunk.files[i];
        for (int r = 0; r < chunk.reads; ++r)
            file.sizes.read[r] = platform::ReadableFileSizeAt(folder, file.name.c_str());
        file.reads = chunk.reads;
        file.ready.store(true, std::memory_order_release);
    }
    chunk.read.fetch_add(end - first, std::memory_order_release);
    return true;
}

void SizeReadAhead::State::WakeWalk() {
    // Pairs with the fence in WaitUntil: either the walk sees what this
    // helper did, or this helper sees the walk waiting.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (walkWaiting.load(std::memory_order_relaxed)) tokens->Wake();
}

bool SizeReadAhead::OldestRead() const {
    const Chunk& chunk = *state_->chunks[OldestSlot()];
    return chunk.read.load(std::memory_order_acquire) ==
           chunk.count.load(std::memory_order_relaxed);
}

template <typename Done> bool SizeReadAhead::WaitUntil(Done done, bool quitWhenAbandoned) {
    for (int i = 0; i < kSpins; ++i) {
        if (done()) return true;
        Relax();
    }
    State& s = *state_;
    const RunTokens& tokens = *s.tokens;
    const struct Asleep {
        std::atomic<bool>& waiting;
        ~Asleep() { waiting.store(false, std::memory_order_relaxed); }
    } asleep{s.walkWaiting};
    std::optional<RunTokens::Clock::time_point> deadline;
    for (;;) {
        const std::uint64_t seen = tokens.Wakes();
        s.walkWaiting.store(true, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (done()) return true;
        if (tokens.Stopped()) {
            if (quitWhenAbandoned && tokens.Abandoned()) return false;
            const auto now = RunTokens::Clock::now();
            if (!deadline) {
                deadline = now + kStuckRead;
            } else if (now >= *deadline) {
                return false;
            }
        }
        tokens.Sleep(seen, deadline);
    }
}

bool SizeReadAhead::Await(std::size_t index) {
    State& s = *state_;
    Chunk& chunk = *s.chunks[OldestSlot()];
    File& file = chunk.files[index];
    const auto ready = [&] { return file.ready.load(std::memory_order_acquire); };
    if (ready()) return true;
    if (Given(chunk.folder)) return false;
    // A helper has it in hand: read later ones meanwhile, of this chunk or
    // the ones after it, and only when none is left, wait for the helper.
    // Where calls wait, later folders are left to the helpers.
    while (!ready() &&
           (s.ReadNext(chunk, chunk.folder) || (s.readersPerFolder == 0 && ReadLater()))) {
    }
    if (WaitUntil(ready, true)) return true;
    // An abandoned walk examines nothing more; a stopped one gives up a
    // read stuck in a dead mount.
    if (!s.tokens->Abandoned()) GiveUp(chunk.folder);
    return false;
}

bool SizeReadAhead::ReadLater() {
    State& s = *state_;
    // The walk's own chunks: none is retired while it reads.
    const std::uint64_t end = s.published.load();
    for (std::uint64_t number = s.retired.load() + 1; number < end; ++number) {
        Chunk& chunk = *s.chunks[number % kSlots];
        if (!Given(chunk.folder) && s.ReadNext(chunk, chunk.folder)) return true;
    }
    return false;
}

void SizeReadAhead::GiveUp(int folder) {
    gaveUp_ = true;
    if (Given(folder)) return;
    givenFolders_.push_back(folder);
    // Nobody takes anything more of that folder: a helper would only be
    // stuck behind the read given up.
    State& s = *state_;
    const std::uint64_t end = s.published.load();
    for (std::uint64_t number = s.retired.load(); number < end; ++number) {
        Chunk& chunk = *s.chunks[number % kSlots];
        if (chunk.folder == folder) chunk.next.store(chunk.count.load(std::memory_order_relaxed));
    }
}

void SizeReadAhead::LeaveOldestBehind() {
    State& s = *state_;
    const std::size_t slot = OldestSlot();
    GiveUp(s.chunks[slot]->folder);
    s.leftBehind.push_back(std::move(s.chunks[slot]));
    s.chunks[slot] = std::make_unique<Chunk>();
    s.slots[slot].store(s.chunks[slot].get());
}

void SizeReadAhead::RetireOldest(platform::UniqueFd folder, platform::DescriptorBatch& closing) {
    State& s = *state_;
    Chunk& chunk = *s.chunks[OldestSlot()];
    chunk.ticket.store(0);
    // A helper in a folder given up is taken for stuck at once.
    const auto out = [&] { return chunk.inside.load() == 0; };
    if (!out() && (Given(chunk.folder) || !WaitUntil(out, false))) LeaveOldestBehind();
    if (folder.valid()) {
        if (Given(folder.get())) {
            s.parked.push_back(std::move(folder));
        } else {
            closing.Hold(std::move(folder));
        }
    }
    s.retired.store(s.retired.load() + 1);
}

bool SizeReadAhead::State::HelpOnce(int most) {
    bool worked = false;
    const std::uint64_t end = published.load();
    for (std::uint64_t number = retired.load(); number < end; ++number) {
        Chunk& chunk = *slots[number % kSlots].load();
        // Every file taken already: nothing to enter for.
        if (chunk.next.load(std::memory_order_relaxed) >=
            chunk.count.load(std::memory_order_relaxed))
            continue;
        // Entered only while that very chunk is still published: retiring it
        // waits for every helper inside, so its folder stays open meanwhile,
        // or leaves the chunk and its folder to them.
        if (chunk.inside.fetch_add(1) < most && chunk.ticket.load() == number + 1) {
            while (!tokens->AbandonedFlag().load(std::memory_order_relaxed) &&
                   ReadNext(chunk, chunk.folder)) {
                worked = true;
                WakeWalk();
            }
        }
        chunk.inside.fetch_sub(1);
        WakeWalk();
        // Spread: back to the oldest, which may have room again.
        if (worked && readersPerFolder > 0) return true;
    }
    return worked;
}

bool SizeReadAhead::State::HelpSpread() {
    for (int most = 1; most <= readersPerFolder; ++most)
        if (HelpOnce(most)) return true;
    return false;
}

void SizeReadAhead::State::Help() {
    platform::LowerThreadPriority();
    int idle = 0;
    std::uint64_t seen = 0; // chunks published when this helper last found nothing
    while (!quit.load()) {
        if (!tokens->AbandonedFlag().load(std::memory_order_relaxed) &&
            (readersPerFolder > 0 ? HelpSpread() : HelpOnce(std::numeric_limits<int>::max()))) {
            idle = 0;
            continue;
        }
        const std::uint64_t now = published.load();
        if (now != seen) {
            // Something was published since: look again before any sleep.
            seen = now;
            idle = 0;
            continue;
        }
        if (readersPerFolder == 0 && ++idle < kIdleLooks) {
            Relax();
            continue;
        }
        std::unique_lock lock(mutex);
        sleepers.fetch_add(1);
        wake.wait(lock, [&] { return published.load() != seen || quit.load(); });
        sleepers.fetch_sub(1);
        idle = 0;
    }
}
