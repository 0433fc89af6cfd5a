#pragma once

#include "platform/system/MountInfo.h"

#include <sys/types.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The drives of Linux are its mounted file systems. All texts are bytes:
// mount paths, labels and sources need not be valid UTF-8.
enum class DriveKind : std::uint8_t {
    Local,     // a disk, a disk-like file system or a RAM drive
    Removable, // on a disk the kernel flags as removable
    Network,   // a file system served by another machine
};

struct DriveEntry {
    std::string mountPath;
    DriveKind kind = DriveKind::Local;
    std::string source; // the mount source as mountinfo gives it, unescaped
    std::string label;  // volume label of a local disk; empty when none
    std::string text;   // what the list shows

    bool operator==(const DriveEntry&) const = default;
};
void PrintTo(const DriveEntry& entry, std::ostream* os);

// Where the drive list comes from; tests point both at a fixture.
struct DriveSources {
    std::string mountInfo = kOwnMountInfo;
    // Prefix for /dev/disk/by-label and /sys; empty means the real ones.
    std::string systemRoot;
};

// Reads the mounted file systems worth showing as drives, sorted by mount
// path (byte order). "/" is always among them. Never fails: what cannot be
// read is left out.
std::vector<DriveEntry> ReadDrives(const DriveSources& sources);

// True when `path` is `folder` or lies below it, comparing whole components.
bool IsWithinFolder(std::string_view path, std::string_view folder);

// The listed mount holding `path` (absolute): the longest mount path that is
// a whole-component prefix of it; "/" when none is.
std::string MountHolding(const std::string& path, const std::vector<DriveEntry>& drives);

// The process working folder, or "/" when it cannot be told.
std::string WorkingFolder();

// A file system whose lookups may wait for a server: a network one, or one
// served by a program (FUSE). A name looked up inside it waits for as long as
// its server does not answer, which may be for ever.
bool MayStopAnswering(std::string_view type);
// Whether the file system of `device`, as `mountInfo` lists it, is such a
// one; false for a device it does not list.
bool CallsWaitOn(dev_t device, const std::string& mountInfo = kOwnMountInfo);

} // namespace platform
