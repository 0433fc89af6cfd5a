/*
 * Opens folders by path, by name inside a held folder, or through "..", and passes each descriptor
 * to Identify, which records device and inode. Failures come back as an errno value in the result.
 * When a path is too long for one open, OpenFolderPath has OpenContainingFolder walk to its last
 * folder, then opens the leaf from there.
 */
#include "platform/system/HeldFolder.h"

#include "platform/system/PseudoMounts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
// Only a step on the way: nothing is read through it.
constexpr int kStepFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Call it straight after the open: for an invalid `fd` it reads errno, which a later call could
// overwrite.
HeldFolder Identify(UniqueFd fd, bool skipPseudo) {
    HeldFolder folder;
    if (!fd.valid()) {
        folder.error = errno;
        return folder;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        folder.error = errno;
        return folder;
    }
    // Leaves `fd` invalid and `error` 0, so a skipped folder can be told from a failed one.
    if (skipPseudo && IsOnPseudoFileSystem(st.st_dev)) return folder;
    folder.fd = std::move(fd);
    folder.device = st.st_dev;
    folder.inode = st.st_ino;
    return folder;
}

} // namespace

HeldFolder OpenFolderPath(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), kFolderFlags));
    if (!fd.valid() && errno == ENAMETOOLONG) {
        UniqueFd holder;
        std::string leaf;
        if (OpenContainingFolder(path, holder, leaf) == 0)
            fd.reset(::openat(holder.get(), leaf.empty() ? "." : leaf.c_str(), kFolderFlags));
    }
    return Identify(std::move(fd), true);
}

HeldFolder OpenSubfolder(int parent, const char* name) {
    return Identify(UniqueFd(::openat(parent, name, kFolderFlags | O_NOFOLLOW)), true);
}

HeldFolder OpenParentFolder(int child) {
    return Identify(UniqueFd(::openat(child, "..", kFolderFlags)), false);
}

bool FolderStillThere(int folder) {
    // A removed folder has no links left.
    struct stat st {};
    return ::fstat(folder, &st) == 0 && st.st_nlink > 0;
}

int OpenContainingFolder(const std::string& path, UniqueFd& folder, std::string& leaf) {
    if (path.empty()) return ENOENT;
    const std::size_t lastSlash = path.rfind('/');
    // A path ending in "/" gives an empty leaf; OpenFolderPath then opens "." in the holder.
    leaf = lastSlash == std::string::npos ? path : path.substr(lastSlash + 1);
    UniqueFd at(::open(path[0] == '/' ? "/" : ".", kStepFlags));
    if (!at.valid()) return errno;
    if (lastSlash == std::string::npos) {
        folder = std::move(at);
        return 0;
    }
    std::string component;
    // For "/a//b/c" lastSlash is 5: the empty pieces at 0 and 3 are skipped, "a" and "b" are
    // opened, and "c" is the leaf.
    for (std::size_t start = 0; start < lastSlash;) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos || end > lastSlash) end = lastSlash;
        if (end > start) {
            component.assign(path, start, end - start);
            UniqueFd next(::openat(at.get(), component.c_str(), kStepFlags));
            if (!next.valid()) return errno;
            at = std::move(next);
        }
        start = end + 1;
    }
    folder = std::move(at);
    return 0;
}

} // namespace platform
