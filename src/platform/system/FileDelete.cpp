#include "platform/system/FileDelete.h"

#include "platform/system/HeldFolder.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

int DeleteFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return ENOENT;
    if (::unlink(path.c_str()) == 0) return 0;
    if (errno != ENAMETOOLONG) return errno;
    // Too long for one call (a file deeper than PATH_MAX): reach its folder
    // one component at a time, and delete it there.
    UniqueFd folder;
    std::string leaf;
    if (const int error = OpenContainingFolder(path, folder, leaf); error != 0) return error;
    return ::unlinkat(folder.get(), leaf.c_str(), 0) == 0 ? 0 : errno;
}

bool FileIsGone(int error) {
    // ENOTDIR: a folder on the path has been replaced by a file, so nothing
    // is at the path either.
    return error == ENOENT || error == ENOTDIR;
}

QString SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r: thread-safe, and it may return a static text
    // instead of filling the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text);
}

} // namespace platform
