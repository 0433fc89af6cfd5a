#pragma once

#include "platform/system/UniqueFd.h"

#include <cstdint>
#include <string>

namespace platform {

// Which folder a folder is: its device and inode.
struct FolderKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderKey&) const = default;
};

// Where a walk found a folder of its rows: the folder itself and the folder
// the search started in, whose path is the first `startLength` bytes of the
// folder's (with its "/"). Kept once per folder, not per row.
struct FolderOrigin {
    FolderKey folder;
    FolderKey start;
    std::uint32_t startLength = 0; // 0: not known, so nothing can be checked
    bool Known() const { return startLength > 0; }
    bool operator==(const FolderOrigin&) const = default;
};

// The folder is no longer the one the walk listed: replaced by another
// folder, a link or a file, renamed away, or reached through a link now.
inline constexpr int kFolderChanged = -2;

// Opens, for the *at calls (O_PATH), the folder at `folder` (a walk's
// folder text, ending in "/") as the walk reached it: the start folder by
// its path, as any program follows it, then every folder below it without
// following a link (openat2 with RESOLVE_NO_SYMLINKS and RESOLVE_BENEATH
// where the kernel has it, else one component at a time with O_NOFOLLOW);
// each end must be the folder the walk saw there, by device and inode.
// Returns 0, kFolderChanged, or the errno of a failure that says nothing of
// a change (EACCES, EIO, ...). May wait as long as the file system does:
// never call it on the window's thread.
int ReachFoundFolder(const std::string& folder, const FolderOrigin& origin, UniqueFd& reached);

// Test hook: false makes ReachFoundFolder go one component at a time, as
// on a kernel without openat2.
void SetUseOpenat2(bool use);

} // namespace platform
