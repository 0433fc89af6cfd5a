#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Something a walk could not do, beyond one file: a folder it could not
// open, or one it did not enter because it is a folder already on its path
// (a file system that shows a link to a folder above as a folder, a bind
// mount of a folder inside itself). The window shows none of it, as its
// texts are fixed; the tools print it.
struct WalkProblem {
    enum class Kind : std::uint8_t {
        FolderNotOpened, // `folder` could not be opened; `error` says why
        FolderLoop,      // `folder` is `sameAs`, a folder above it on the walk's path
    };
    static constexpr std::size_t kKinds = 2;

    Kind kind = Kind::FolderNotOpened;
    std::string folder; // ending in "/"
    int error = 0;      // an errno value
    std::string sameAs; // ending in "/"
};

// A file the walk listed but could not show whole: its row keeps its name
// and folder only, and is not counted, or, with the size filter on, it is
// not listed at all. The window says nothing of it either.
enum class SkippedFile : std::uint8_t {
    Gone,   // its name had gone from its folder when its size was read
    NoSize, // its size could not be read (no permission, a link that leads
            // nowhere, a read given up) or is too large for the size cell
};
inline constexpr std::size_t kSkippedFileKinds = 2;

// The problems of one run: written by its worker, read from any thread.
class WalkReport {
public:
    // Problems kept whole: enough to tell what went wrong, and a bound on
    // the memory a tree of a million closed folders could take.
    static constexpr std::size_t kKept = 1000;

    void Add(WalkProblem problem);
    // The first kKept problems, in the order they came.
    std::vector<WalkProblem> Kept() const;
    // How many came of one kind, or of all, kept or not.
    std::size_t Count(WalkProblem::Kind kind) const;
    std::size_t Total() const;

    // Counts a file passed over (by the walking thread); how many were, of
    // one kind, read from any thread.
    void CountSkipped(SkippedFile kind);
    std::size_t Skipped(SkippedFile kind) const;

private:
    mutable std::mutex mutex_;
    std::vector<WalkProblem> kept_;
    std::size_t counts_[WalkProblem::kKinds] = {};
    std::atomic<std::size_t> skipped_[kSkippedFileKinds] = {};
};
