#include "platform/system/FileSize.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// What a read gives when the file cannot be read.
constexpr std::int64_t kUnreadable = -1;

// Asked of the effective ids, as an open is checked; the real ids (plain
// access()) would make the kernel build a second set of credentials per call.
constexpr int kAskAsOpenWould = AT_EACCESS;

// Whether the user may read `name` in `folder`, as an open for reading is
// checked; nothing is opened.
bool MayRead(int folder, const char* name) {
    if (::faccessat(folder, name, R_OK, kAskAsOpenWould) == 0) return true;
    // AT_EACCESS needs faccessat2. A sandbox whose system-call filter predates
    // it may refuse it with EPERM, where the C library only steps back to the
    // older call on ENOSYS; a refused permission is EACCES. The older call
    // asks for the real ids, which are this program's effective ones.
    if (errno != EPERM) return false;
    return ::syscall(SYS_faccessat, folder, name, R_OK) == 0;
}

} // namespace

std::int64_t ReadableFileSizeAt(int folder, const char* name) {
    if (folder < 0 || name[0] == '\0') return kUnreadable;
    // Two questions by name, links followed, neither of which opens the file.
    // A file replaced between them answers the second as what it is by then:
    // the row may pair one file's size with the other's permission, as any
    // read of a name that is being replaced may.
    struct stat st {};
    if (::fstatat(folder, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) return kUnreadable;
    if (!MayRead(folder, name)) return kUnreadable;
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

bool EntryGoneAt(int folder, const char* name) {
    struct stat st {};
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

} // namespace platform
