#include "platform/system/FileSize.h"

#include "platform/system/DescriptorTable.h"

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

// What a read gives when the file cannot be read.
constexpr std::int64_t kUnreadable = -1;
// A read that ran out of descriptors: the caller closes those it holds and
// reads the file again, so a full table never passes for an unreadable file.
constexpr std::int64_t kOutOfDescriptors = -2;

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// A round of reads keeps the descriptors it opens until its end, then
// closes them together: two a file.
static_assert(DescriptorBatch::kMost >= 2 * FileSizeReader::kMostAtOnce);

// Opens for reading the very file `looked` names: the kernel follows the
// descriptor, not the name, which may stand for something else by now.
// `descriptors` is the open /proc folder of this thread's descriptors, or -1
// to go through the whole path. Returns the open's errno, 0 when it could be
// opened; the descriptor opened goes to `held`.
int OpenForReading(int looked, int descriptors, DescriptorBatch& held) {
    char link[kOwnDescriptors.size() + std::numeric_limits<int>::digits10 + 2];
    std::memcpy(link, kOwnDescriptors.data(), kOwnDescriptors.size());
    char* const number = link + kOwnDescriptors.size();
    char* const end = std::to_chars(number, link + sizeof link - 1, looked).ptr;
    *end = '\0';
    const int file =
        descriptors >= 0 ? ::openat(descriptors, number, kReadFlags) : ::open(link, kReadFlags);
    if (file < 0) return errno;
    held.Hold(file);
    return 0;
}

// Whether the user may read the file `looked` names, asked of the file
// itself; by `folder` and `name` only on a kernel that cannot ask through a
// descriptor (that asks, it never opens).
bool MayRead(int looked, int folder, const char* name) {
    if (::faccessat(looked, "", R_OK, AT_EMPTY_PATH | AT_EACCESS) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return ::faccessat(folder, name, R_OK, AT_EACCESS) == 0;
}

// The size of `name` in `folder`, or kUnreadable, or kOutOfDescriptors. The
// descriptors it opens go to `held`, which must have room for two.
std::int64_t SizeAt(int folder, const char* name, int descriptors, DescriptorBatch& held) {
    const int looked = ::openat(folder, name, kLookFlags);
    if (looked < 0) return OutOfDescriptors(errno) ? kOutOfDescriptors : kUnreadable;
    held.Hold(looked);
    struct stat st {};
    if (::fstat(looked, &st) != 0 || S_ISDIR(st.st_mode)) return kUnreadable;
    // A FIFO, socket or device node is never opened: it has size 0 when the
    // user may read it.
    if (!S_ISREG(st.st_mode)) return MayRead(looked, folder, name) ? 0 : kUnreadable;
    const int error = OpenForReading(looked, descriptors, held);
    if (error == 0) return static_cast<std::int64_t>(st.st_size);
    if (OutOfDescriptors(error)) return kOutOfDescriptors;
    // Without /proc (a bare chroot) the file cannot be reopened through its
    // descriptor: whether it may be read is asked instead.
    if (error == ENOENT) return MayRead(looked, folder, name) ? st.st_size : kUnreadable;
    return kUnreadable;
}

// One read whose descriptors are closed before it returns.
std::int64_t SizeNow(int folder, const char* name, int descriptors) {
    DescriptorBatch held;
    const std::int64_t size = SizeAt(folder, name, descriptors, held);
    return size == kOutOfDescriptors ? kUnreadable : size;
}

} // namespace

std::int64_t ReadableFileSize(const EntryRecord& entry) {
    const int folderFd = entry.folderFd();
    if (folderFd < 0 || entry.Name.empty()) return -1;
    // What the listing said the entry was is not trusted: it may have been
    // replaced since.
    return SizeNow(folderFd, entry.Name.c_str(), -1);
}

FileSizeReader::FileSizeReader()
    : ownDescriptors_(::open(kThreadDescriptors, kDescriptorFolderFlags)) {}

std::int64_t FileSizeReader::Read(int folder, const char* name) const {
    if (folder < 0 || name[0] == '\0') return kUnreadable;
    return SizeNow(folder, name, ownDescriptors_.get());
}

void FileSizeReader::ReadMany(int folder, const char* const* names, std::int64_t* sizes,
                              std::size_t count) const {
    DescriptorBatch held;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kMostAtOnce == 0) held.CloseAll();
        if (folder < 0 || names[i][0] == '\0') {
            sizes[i] = kUnreadable;
            continue;
        }
        sizes[i] = SizeAt(folder, names[i], ownDescriptors_.get(), held);
        if (sizes[i] == kOutOfDescriptors) {
            // The table is full: what this round holds goes first.
            held.CloseAll();
            sizes[i] = SizeNow(folder, names[i], ownDescriptors_.get());
        }
    }
}

} // namespace platform
