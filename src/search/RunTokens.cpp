/*
 * Raises the stop flags and wakes the sleeping walk through a counter kept under the mutex.
 */
#include "search/RunTokens.h"

void RunTokens::Stop() {
    stopped_.store(true);
    Wake();
}

void RunTokens::Abandon() {
    stopped_.store(true);
    abandoned_.store(true);
    Wake();
}

std::uint64_t RunTokens::Wakes() const {
    std::lock_guard lock(mutex_);
    return wakes_;
}

void RunTokens::Sleep(std::uint64_t seen, std::optional<Clock::time_point> deadline) const {
    std::unique_lock lock(mutex_);
    // Comparing counts ends the wait at once if a wake-up came since `seen`, and ignores spurious
    // ones.
    const auto woken = [&] { return wakes_ != seen; };
    if (deadline) {
        woken_.wait_until(lock, *deadline, woken);
    } else {
        woken_.wait(lock, woken);
    }
}

void RunTokens::Wake() {
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_all();
}
