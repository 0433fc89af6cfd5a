/*
 * Keeps a walk's problems and their counts under one mutex, so readers on other threads get whole
 * copies; skipped files are tallied in atomics, without the lock.
 */
#include "search/WalkReport.h"

#include <numeric>

void WalkReport::Add(WalkProblem problem) {
    std::lock_guard lock(mutex_);
    ++counts_[static_cast<std::size_t>(problem.kind)];
    // The count above rises even when the list is full: after 1001 problems, 1000 are kept and
    // Total() gives 1001.
    if (kept_.size() < kKept) kept_.push_back(std::move(problem));
}

std::vector<WalkProblem> WalkReport::Kept() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

std::size_t WalkReport::Count(WalkProblem::Kind kind) const {
    std::lock_guard lock(mutex_);
    return counts_[static_cast<std::size_t>(kind)];
}

std::size_t WalkReport::Total() const {
    std::lock_guard lock(mutex_);
    // The typed zero makes the sum run in std::size_t, not int.
    return std::accumulate(std::begin(counts_), std::end(counts_), std::size_t{0});
}

void WalkReport::CountSkipped(SkippedFile kind) {
    skipped_[static_cast<std::size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
}

std::size_t WalkReport::Skipped(SkippedFile kind) const {
    return skipped_[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed);
}
