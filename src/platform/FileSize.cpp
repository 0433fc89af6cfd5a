#include "platform/FileSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Never blocks (a FIFO swapped in after the listing), never becomes our
// controlling terminal, never leaks into a started program.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::int64_t SizeOfOpened(int fd) {
    UniqueFd file(fd);
    if (!file.valid()) return -1;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

// A special file is never opened: it has size 0 when the user may read it.
std::int64_t SizeOfSpecial(int folderFd, const char* name) {
    return ::faccessat(folderFd, name, R_OK, AT_EACCESS) == 0 ? 0 : -1;
}

} // namespace

std::int64_t ReadableFileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return -1;
    if (!S_ISREG(st.st_mode)) return SizeOfSpecial(AT_FDCWD, path.c_str());
    return SizeOfOpened(::open(path.c_str(), kOpenFlags));
}

std::int64_t ReadableFileSize(const EntryRecord& entry) {
    const int folderFd = entry.folderFd();
    if (folderFd < 0 || entry.Name.empty()) return -1;
    switch (entry.Kind) {
    case EntryKind::Regular:
        return SizeOfOpened(::openat(folderFd, entry.Name.c_str(), kOpenFlags));
    case EntryKind::Special:
        return SizeOfSpecial(folderFd, entry.Name.c_str());
    case EntryKind::Folder:
    case EntryKind::Missing:
        break;
    }
    return -1;
}

} // namespace platform
