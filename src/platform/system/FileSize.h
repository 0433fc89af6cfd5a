#pragma once

#include "platform/system/EntryListing.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// Size, in bytes, of the entry in hand of a listing when the user can read
// it, or -1 when it cannot be read. The name is looked up once in the
// listing's folder, without opening anything; only a regular file is then
// opened, through that lookup, never by its name again. So a FIFO or device
// node is never opened (a FIFO would block, some devices act on open), even
// one swapped in after the listing said "regular file". A FIFO, socket or
// device node has size 0 when the user may read it.
std::int64_t ReadableFileSize(const EntryRecord& entry);

// The same read for many files, by one thread: it keeps that thread's
// descriptor folder in /proc open, so the reopen of each file through its
// looked-up descriptor is one short lookup instead of a whole path. Make it
// on the thread that reads with it, and read only on that thread.
class FileSizeReader {
public:
    FileSizeReader();
    // Size of `name` in the open folder `folder`, as ReadableFileSize gives it.
    std::int64_t Read(int folder, const char* name) const;
    // The same read of `count` files of `folder`, sizes[i] for names[i] (a
    // name given twice is read twice). The descriptors the reads open are
    // closed together at the end, a run of consecutive numbers in one call:
    // on a machine where each system call is dear, that is most of the
    // difference between two calls a file and four.
    void ReadMany(int folder, const char* const* names, std::int64_t* sizes,
                  std::size_t count) const;
    // The most files one ReadMany call reads; more are read in several rounds.
    static constexpr std::size_t kMostAtOnce = 32;

private:
    UniqueFd ownDescriptors_; // /proc/thread-self/fd; invalid without /proc
};

} // namespace platform
