#include "platform/system/FileDelete.h"

#include <cerrno>
#include <cstring>

namespace platform {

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
