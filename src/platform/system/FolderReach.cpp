#include "platform/system/FolderReach.h"

#include "platform/system/HeldFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

namespace platform {

namespace {

std::atomic<bool> gUseOpenat2{true};

// Only a step on the way, and the folder the *at calls act in: nothing is
// read through it, so a folder that can be searched but not listed will do.
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// What a failed step below the start folder says: the path no longer runs
// through folders only (a link, a file, nothing), so it is not the tree the
// walk went down.
bool MeansChanged(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV;
}

// Reasons to go one component at a time: no openat2 in this kernel (or a
// sandbox forbids it), a path too long for one call, a rename racing it.
bool WorthStepping(int error) {
    return error == ENOSYS || error == EPERM || error == E2BIG || error == ENAMETOOLONG ||
           error == EAGAIN;
}

bool IsOneName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Names a walk lists, one after the other: no ".", "..", or empty step.
bool IsNamesOnly(std::string_view relative) {
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        if (!IsOneName(relative.substr(0, slash))) return false;
        relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    }
    return true;
}

int Identify(int fd, FolderKey& key) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return 0;
}

UniqueFd OpenStart(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), kStepFlags));
    if (!fd.valid() && errno == ENAMETOOLONG) {
        UniqueFd holder;
        std::string leaf;
        if (const int error = OpenContainingFolder(path, holder, leaf); error != 0) {
            errno = error;
            return {};
        }
        fd.reset(::openat(holder.get(), leaf.empty() ? "." : leaf.c_str(), kStepFlags));
    }
    return fd;
}

int OpenBeneath(int start, const std::string& relative) {
    open_how how{};
    how.flags = kStepFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    return static_cast<int>(::syscall(SYS_openat2, start, relative.c_str(), &how, sizeof how));
}

// Down from `start` one name at a time, never through a link. 0, or the
// errno of the step that failed.
int StepDown(int start, std::string_view relative, UniqueFd& reached) {
    UniqueFd at;
    int from = start;
    std::string name;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        name.assign(relative.substr(0, slash));
        relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
        if (!IsOneName(name)) return ENOENT;
        UniqueFd next(::openat(from, name.c_str(), kStepFlags | O_NOFOLLOW));
        if (!next.valid()) return errno;
        at = std::move(next);
        from = at.get();
    }
    if (!at.valid()) {
        at.reset(::fcntl(start, F_DUPFD_CLOEXEC, 0));
        if (!at.valid()) return errno;
    }
    reached = std::move(at);
    return 0;
}

} // namespace

int ReachFoundFolder(const std::string& folder, const FolderOrigin& origin, UniqueFd& reached) {
    if (!origin.Known() || origin.startLength > folder.size() || folder.empty() ||
        folder.back() != '/')
        return kFolderChanged;
    UniqueFd start = OpenStart(folder.substr(0, origin.startLength));
    if (!start.valid()) return MeansChanged(errno) ? kFolderChanged : errno;
    FolderKey seen;
    if (const int error = Identify(start.get(), seen); error != 0) return error;
    if (seen != origin.start) return kFolderChanged;

    // The folders below the start, as the walk named them, without the
    // folder text's last "/".
    std::string relative = folder.substr(origin.startLength);
    if (!relative.empty()) relative.pop_back();
    if (!IsNamesOnly(relative)) return kFolderChanged;
    if (relative.empty()) {
        // The start folder's own rows: checked already.
        if (origin.folder != origin.start) return kFolderChanged;
        reached = std::move(start);
        return 0;
    }
    UniqueFd below;
    int error = EAGAIN;
    if (gUseOpenat2.load(std::memory_order_relaxed)) {
        below.reset(OpenBeneath(start.get(), relative));
        error = below.valid() ? 0 : errno;
    }
    if (error != 0 && WorthStepping(error)) error = StepDown(start.get(), relative, below);
    if (error != 0) return MeansChanged(error) ? kFolderChanged : error;
    if (const int failed = Identify(below.get(), seen); failed != 0) return failed;
    if (seen != origin.folder) return kFolderChanged;
    reached = std::move(below);
    return 0;
}

void SetUseOpenat2(bool use) {
    gUseOpenat2.store(use, std::memory_order_relaxed);
}

} // namespace platform
