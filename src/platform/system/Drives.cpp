#include "platform/system/Drives.h"

#include "platform/system/EntryListing.h"
#include "platform/system/PseudoMounts.h"
#include "platform/text/HexDigit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Which mounts count as drives: "/" always; otherwise a mount point that is a
// folder and whose file system is
//  - a network one (kNetworkTypes): shown with its source;
//  - on a block device: the source names something under /dev/ (but not
//    /dev/fuse, a placeholder some FUSE daemons give);
//  - a disk file system whose source is no device path (kDiskTypes: ZFS
//    datasets, btrfs subvolumes and the like);
//  - a RAM drive: tmpfs or ramfs outside the places the system keeps its own
//    (kSystemPlaces).
// Never kernel pseudo file systems or squashfs (snap and loop images), and no
// bind mount of a folder already listed. Everything else (overlay layers of
// containers, FUSE helpers of the desktop, ...) is plumbing, not a drive.
constexpr std::array<std::string_view, 17> kNetworkTypes = {
    "nfs",   "nfs4",        "cifs",   "smb3",      "smbfs",     "ncpfs",      "afs",
    "9p",    "virtiofs",    "ceph",   "fuse.ceph", "glusterfs", "fuse.sshfs", "fuse.glusterfs",
    "davfs", "fuse.rclone", "lustre",
};
constexpr std::array<std::string_view, 4> kDiskTypes = {"zfs", "btrfs", "bcachefs", "drvfs"};
constexpr std::array<std::string_view, 2> kRamTypes = {"tmpfs", "ramfs"};
constexpr std::array<std::string_view, 6> kSystemPlaces = {"/dev",  "/run",     "/sys",
                                                           "/proc", "/var/run", "/var/lock"};
// Read-only images that packaging systems mount by the dozen.
constexpr std::string_view kImageType = "squashfs";
constexpr std::string_view kFusePlaceholder = "/dev/fuse";
constexpr std::string_view kFuseType = "fuse";

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// udev names its by-label links with unsafe bytes written as "\xHH".
std::string DecodeUdev(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            HexDigitValue(name[i + 2]) >= 0 && HexDigitValue(name[i + 3]) >= 0) {
            out.push_back(
                static_cast<char>(HexDigitValue(name[i + 2]) * 16 + HexDigitValue(name[i + 3])));
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// The mount point is a folder. Cached attributes and no automount, so that
// the mount's own dead server or an idle automount point does not stall the
// list (the folders above it are looked up as usual: see IsDrive).
bool IsFolder(const std::string& path) {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &stx) !=
        0)
        return false;
    return S_ISDIR(stx.stx_mode);
}

bool IsBlockSource(std::string_view source) {
    return source.substr(0, 5) == "/dev/" && source != kFusePlaceholder;
}

// `mayStopAnswering` holds the mount points of the file systems that may stop
// answering (other than "/"). A mount point inside one of them is taken as a
// folder without looking: the lookup of its path would wait for that server.
bool IsDrive(const MountInfoLine& m, const std::vector<std::string>& mayStopAnswering) {
    if (m.mountPoint == "/") return true;
    if (IsPseudoFileSystemType(m.type) || m.type == kImageType) return false;
    const bool real =
        OneOf(kRamTypes, m.type)
            ? std::none_of(
                  kSystemPlaces.begin(), kSystemPlaces.end(),
                  [&](std::string_view place) { return IsWithinFolder(m.mountPoint, place); })
            : OneOf(kNetworkTypes, m.type) || IsBlockSource(m.source) || OneOf(kDiskTypes, m.type);
    if (!real) return false;
    const bool insideOne =
        std::any_of(mayStopAnswering.begin(), mayStopAnswering.end(), [&](const std::string& at) {
            return at != m.mountPoint && IsWithinFolder(m.mountPoint, at);
        });
    return insideOne || IsFolder(m.mountPoint);
}

std::string Canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
    return real ? std::string(real.get()) : std::string();
}

std::string Basename(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The label whose by-label link leads to the mount's device, compared by the
// resolved path, or by device number when the source (such as /dev/root)
// names no real node.
std::string LabelOf(const MountInfoLine& m, const std::string& systemRoot) {
    const std::string folder = systemRoot + "/dev/disk/by-label";
    FolderListing listing;
    if (!listing.OpenPath(folder)) return {};
    const std::string source = Canonical(systemRoot + m.source);
    const std::optional<dev_t> device = ParseDeviceNumber(m.device);
    FolderListing::Entry entry{};
    while (listing.Next(entry)) {
        const std::string name = entry.name;
        if (name == "." || name == "..") continue;
        const std::string link = folder + "/" + name;
        const bool samePath = !source.empty() && Canonical(link) == source;
        struct stat st {};
        // Major 0 numbers are made up for the mount, never a block device's.
        const bool sameDevice = device && major(*device) != 0 && ::stat(link.c_str(), &st) == 0 &&
                                S_ISBLK(st.st_mode) && st.st_rdev == *device;
        if (samePath || sameDevice) return DecodeUdev(name);
    }
    return {};
}

// The kernel's name of the mount's block device (sdb1, dm-0, ...).
std::string BlockName(const MountInfoLine& m, const std::string& systemRoot) {
    const std::string resolved = Canonical(systemRoot + m.source);
    std::string name = Basename(resolved.empty() ? m.source : resolved);
    if (!name.empty() && Exists(systemRoot + "/sys/class/block/" + name)) return name;
    return Basename(Canonical(systemRoot + "/sys/dev/block/" + m.device));
}

// A partition takes the flag of the disk it is part of.
bool IsRemovable(const MountInfoLine& m, const std::string& systemRoot) {
    const std::string name = BlockName(m, systemRoot);
    if (name.empty()) return false;
    const std::string classDir = systemRoot + "/sys/class/block/" + name;
    const std::string disk =
        Exists(classDir + "/partition") ? Basename(Canonical(classDir + "/..")) : name;
    if (disk.empty()) return false;
    std::ifstream flag(systemRoot + "/sys/block/" + disk + "/removable");
    char c = 0;
    return flag.get(c) && c == '1';
}

DriveEntry Describe(const MountInfoLine& m, const std::string& systemRoot) {
    DriveEntry e;
    e.mountPath = m.mountPoint;
    e.source = m.source;
    if (OneOf(kNetworkTypes, m.type)) {
        e.kind = DriveKind::Network;
        e.text = m.mountPoint + " " + m.source;
    } else if (IsBlockSource(m.source) && IsRemovable(m, systemRoot)) {
        e.kind = DriveKind::Removable;
        e.text = m.mountPoint;
    } else {
        e.kind = DriveKind::Local;
        if (IsBlockSource(m.source)) e.label = LabelOf(m, systemRoot);
        e.text = m.mountPoint + " [" + e.label + "]";
    }
    return e;
}

} // namespace

bool MayStopAnswering(std::string_view type) {
    return OneOf(kNetworkTypes, type) || type == kFuseType || type.substr(0, 5) == "fuse.";
}

bool CallsWaitOn(dev_t device, const std::string& mountInfo) {
    for (const MountInfoLine& m : ReadMountInfo(mountInfo)) {
        const std::optional<dev_t> number = ParseDeviceNumber(m.device);
        if (number && *number == device) return MayStopAnswering(m.type);
    }
    return false;
}

void PrintTo(const DriveEntry& entry, std::ostream* os) {
    static constexpr std::array<const char*, 3> kKinds = {"Local", "Removable", "Network"};
    *os << "{" << kKinds[static_cast<std::size_t>(entry.kind)] << " " << entry.mountPath
        << " text \"" << entry.text << "\" source \"" << entry.source << "\" label \""
        << entry.label << "\"}";
}

std::vector<DriveEntry> ReadDrives(const DriveSources& sources) {
    std::vector<MountInfoLine> lines = ReadMountInfo(sources.mountInfo);

    // A later mount on the same path hides the earlier ones.
    std::map<std::string, MountInfoLine> visible;
    for (MountInfoLine& m : lines)
        visible.insert_or_assign(m.mountPoint, std::move(m));

    std::vector<std::string> mayStopAnswering;
    for (const auto& [path, m] : visible)
        if (path != "/" && MayStopAnswering(m.type)) mayStopAnswering.push_back(path);
    std::vector<MountInfoLine> candidates;
    for (auto& [path, m] : visible)
        if (IsDrive(m, mayStopAnswering)) candidates.push_back(std::move(m));

    // Shorter paths first, so a bind mount meets the mount it repeats as
    // already accepted, whichever of the two the system made first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MountInfoLine& a, const MountInfoLine& b) {
                         return a.mountPoint.size() < b.mountPoint.size();
                     });
    std::vector<const MountInfoLine*> accepted;
    for (const MountInfoLine& m : candidates) {
        const bool repeats =
            m.mountPoint != "/" &&
            std::any_of(accepted.begin(), accepted.end(), [&](const MountInfoLine* a) {
                return a->device == m.device && IsWithinFolder(m.root, a->root);
            });
        if (!repeats) accepted.push_back(&m);
    }

    std::vector<DriveEntry> drives;
    drives.reserve(accepted.size() + 1);
    for (const MountInfoLine* m : accepted)
        drives.push_back(Describe(*m, sources.systemRoot));
    if (visible.find("/") == visible.end())
        drives.push_back(Describe(MountInfoLine{{}, "/", "/", {}, {}}, sources.systemRoot));
    std::sort(drives.begin(), drives.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.mountPath < b.mountPath; });
    return drives;
}

bool IsWithinFolder(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string MountHolding(const std::string& path, const std::vector<DriveEntry>& drives) {
    std::string best = "/";
    for (const DriveEntry& d : drives)
        if (d.mountPath.size() > best.size() && IsWithinFolder(path, d.mountPath))
            best = d.mountPath;
    return best;
}

std::string WorkingFolder() {
    std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
    // getcwd may answer "(unreachable)/..." for a folder outside our root.
    return cwd && cwd.get()[0] == '/' ? std::string(cwd.get()) : std::string("/");
}

} // namespace platform
