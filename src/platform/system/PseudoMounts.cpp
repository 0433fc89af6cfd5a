/*
 * Tells whether a device belongs to a mounted pseudo file system, from a sorted list of device
 * numbers built out of the mount table. A published list is never changed: a refresh swaps in a
 * new one under gMutex, and a lookup keeps the one it took.
 */
#include "platform/system/PseudoMounts.h"

#include "platform/system/MountInfo.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {

constexpr std::array<std::string_view, 17> kPseudoTypes = {
    "proc",    "sysfs",   "devtmpfs",   "devpts",      "cgroup", "cgroup2",
    "debugfs", "tracefs", "securityfs", "pstore",      "bpf",    "configfs",
    "fusectl", "mqueue",  "hugetlbfs",  "binfmt_misc", "autofs",
};

using DeviceList = std::vector<dev_t>;

std::mutex gMutex;
std::shared_ptr<const DeviceList> gDevices; // sorted; null until first read

std::shared_ptr<const DeviceList> ReadDevices() {
    auto devices = std::make_shared<DeviceList>();
    for (const MountInfoLine& line : ReadMountInfo(kOwnMountInfo)) {
        if (!IsPseudoFileSystemType(line.type)) continue;
        if (const std::optional<dev_t> device = ParseDeviceNumber(line.device))
            devices->push_back(*device);
    }
    std::sort(devices->begin(), devices->end());
    return devices;
}

std::shared_ptr<const DeviceList> Devices() {
    std::lock_guard lock(gMutex);
    // Read under the lock, so threads racing for the first lookup share one read. An unreadable
    // table gives an empty list, kept until a refresh.
    if (!gDevices) gDevices = ReadDevices();
    return gDevices;
}

} // namespace

bool IsPseudoFileSystemType(std::string_view fsType) {
    return std::find(kPseudoTypes.begin(), kPseudoTypes.end(), fsType) != kPseudoTypes.end();
}

void RefreshPseudoMounts() {
    // Read before locking, so lookups needn't wait for the file.
    auto devices = ReadDevices();
    std::lock_guard lock(gMutex);
    gDevices = std::move(devices);
}

bool IsOnPseudoFileSystem(dev_t device) {
    // Pseudo file systems have no backing block device: major 0.
    if (major(device) != 0) return false;
    // Major 0 alone doesn't settle it: tmpfs has it too.
    const auto devices = Devices();
    return std::binary_search(devices->begin(), devices->end(), device);
}

} // namespace platform
