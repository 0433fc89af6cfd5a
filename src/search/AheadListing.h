#pragma once

#include "search/SizeReadAhead.h"

#include "platform/system/EntryListing.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A folder read whole ahead of the walk (FolderReadAhead), and the sizes of
// its files, which its reader goes on reading after handing the listing
// over, until the walk comes to the files. Only the reader writes `sizes`,
// and only for entries at `sized` and beyond; the walk reads those below
// what it saw of `sized`.
struct AheadListing : platform::KeptListing {
    using Sizes = SizeReadAhead::Sizes;
    // Per entry, at its index: the reads of a file the walk's files listing
    // passes (see KeptEntryPasses), nothing for any other entry.
    std::vector<Sizes> sizes;
    int reads = 0; // reads made of each such file; set before it is handed over
    std::atomic<std::size_t> sized{0};
    // The walk lists the files now: the reader reads no more sizes.
    std::atomic<bool> filesTaken{false};
};
