#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

// A run's stop tokens, and where its walk sleeps while it waits for its
// read-ahead helpers. They live in a block of their own that the helpers
// share: a helper stuck in a dead mount may outlast the walk and the run,
// and still looks at them when the kernel lets it go.
class RunTokens {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread; each returns at once, and wakes the walk if it sleeps.
    // Stop(): the walk enters no further folder. Abandon(): as Stop(), and
    // its listings end at their next entry and nothing more of it is shown.
    void Stop();
    void Abandon();

    bool Stopped() const { return stopped_.load(); }
    bool Abandoned() const { return abandoned_.load(); }
    // For the worker's listings (see platform::SetListingAbortFlag).
    const std::atomic<bool>& AbandonedFlag() const { return abandoned_; }
    // For the listings read ahead of the walk, which a stop ends too.
    const std::atomic<bool>& StoppedFlag() const { return stopped_; }

    // The walk's sleep. Wakes() counts the wake-ups so far; Sleep(seen)
    // returns once a wake-up came after `seen` was read, or at `deadline`.
    // A sleeper reads Wakes() before it looks at what it waits for, so a
    // wake-up between the two is never lost.
    std::uint64_t Wakes() const;
    void Sleep(std::uint64_t seen, std::optional<Clock::time_point> deadline) const;
    // Any thread: wakes the sleeper (a helper that has read what the walk
    // may be waiting for, a stop).
    void Wake();

private:
    std::atomic<bool> stopped_{false};
    std::atomic<bool> abandoned_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    std::uint64_t wakes_ = 0; // guarded by mutex_
};
