#include "platform/system/FileSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace platform {

namespace {

// Names the file without opening it: a FIFO does not wait for a writer, a
// device's driver is not asked anything. Links are followed.
constexpr int kLookFlags = O_PATH | O_CLOEXEC;
// How a regular file is opened for reading, through the descriptor above.
// Never our controlling terminal, never leaked into a started program;
// O_NONBLOCK changes nothing for a regular file and is kept as a second guard.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Every descriptor of this process, by number.
constexpr std::string_view kOwnDescriptors = "/proc/self/fd/";
// The descriptors of the calling thread's table (the same table as the
// process's unless a thread unshares it), held open by a FileSizeReader.
constexpr const char* kThreadDescriptors = "/proc/thread-self/fd";
constexpr int kDescriptorFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens for reading the very file `looked` names: the kernel follows the
// descriptor, not the name, which may stand for something else by now.
// `descriptors` is the open /proc folder of this thread's descriptors, or -1
// to go through the whole path. Returns the open's errno, 0 when it could be
// opened.
int OpenForReading(int looked, int descriptors) {
    char link[kOwnDescriptors.size() + std::numeric_limits<int>::digits10 + 2];
    std::memcpy(link, kOwnDescriptors.data(), kOwnDescriptors.size());
    char* const number = link + kOwnDescriptors.size();
    char* const end = std::to_chars(number, link + sizeof link - 1, looked).ptr;
    *end = '\0';
    const UniqueFd file(descriptors >= 0 ? ::openat(descriptors, number, kReadFlags)
                                         : ::open(link, kReadFlags));
    return file.valid() ? 0 : errno;
}

// Whether the user may read the file `looked` names, asked of the file
// itself; by `folder` and `name` only on a kernel that cannot ask through a
// descriptor (that asks, it never opens).
bool MayRead(int looked, int folder, const char* name) {
    if (::faccessat(looked, "", R_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::faccessat(folder, name, R_OK, AT_EACCESS) == 0;
}

std::int64_t SizeAt(int folder, const char* name, int descriptors) {
    const UniqueFd looked(::openat(folder, name, kLookFlags));
    if (!looked.valid()) return -1;
    struct stat st {};
    if (::fstat(looked.get(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    // A FIFO, socket or device node is never opened: it has size 0 when the
    // user may read it.
    if (!S_ISREG(st.st_mode)) return MayRead(looked.get(), folder, name) ? 0 : -1;
    const int error = OpenForReading(looked.get(), descriptors);
    if (error == 0) return static_cast<std::int64_t>(st.st_size);
    // Without /proc (a bare chroot) the file cannot be reopened through its
    // descriptor: whether it may be read is asked instead.
    if (error == ENOENT) return MayRead(looked.get(), folder, name) ? st.st_size : -1;
    return -1;
}

} // namespace

std::int64_t ReadableFileSize(const EntryRecord& entry) {
    const int folderFd = entry.folderFd();
    if (folderFd < 0 || entry.Name.empty()) return -1;
    // What the listing said the entry was is not trusted: it may have been
    // replaced since.
    return SizeAt(folderFd, entry.Name.c_str(), -1);
}

FileSizeReader::FileSizeReader()
    : ownDescriptors_(::open(kThreadDescriptors, kDescriptorFolderFlags)) {}

std::int64_t FileSizeReader::Read(int folder, const char* name) const {
    if (folder < 0 || name[0] == '\0') return -1;
    return SizeAt(folder, name, ownDescriptors_.get());
}

} // namespace platform
