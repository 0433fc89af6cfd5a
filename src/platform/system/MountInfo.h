#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mount table as this process sees it.
inline constexpr const char* kOwnMountInfo = "/proc/self/mountinfo";

// One line of /proc/self/mountinfo, the fields this program uses. The kernel
// writes blanks, tabs, newlines and backslashes inside a field as "\ooo";
// every text field here is unescaped back to its bytes.
struct MountInfoLine {
    std::string device;     // "major:minor" as written
    std::string root;       // the folder of the file system shown at the mount point
    std::string mountPoint; // where it is mounted
    std::string type;       // the file system type, e.g. "ext4" or "fuse.sshfs"
    std::string source;     // what was mounted: a device path, "server:/export", ...

    bool operator==(const MountInfoLine&) const = default;
};

// Parses "id parent major:minor root mountpoint options [optional...] -
// type source superoptions". No value when the line is too short or has no
// "-" after the options; the super block options are not needed and may be
// missing.
std::optional<MountInfoLine> ParseMountInfoLine(std::string_view line);

// The device number a "major:minor" field names.
std::optional<dev_t> ParseDeviceNumber(const std::string& majorMinor);

// Every line of the mountinfo file at `path` that parses, in order; nothing
// when it cannot be read (said in the log the first time).
std::vector<MountInfoLine> ReadMountInfo(const std::string& path);

} // namespace platform
