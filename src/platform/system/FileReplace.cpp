#include "platform/system/FileReplace.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>

namespace platform {

namespace {

// New names to try when the one picked for the new file is taken: with 36^8
// names to pick from, a second clash means something else is wrong.
constexpr int kNameAttempts = 16;
// The part of the file's name the new file's name starts with: room is left
// for the dots and the random part within the 255 bytes a name may have.
constexpr std::size_t kNameStemBytes = 200;
// Written a piece at a time: a file system may take less than asked.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

std::string RandomPart() {
    static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, sizeof kChars - 2);
    std::string part(8, '0');
    for (char& c : part)
        c = kChars[pick(random)];
    return part;
}

// The file a link at `path` points at, or `path` itself.
std::string FileBehind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    // A link to nothing yet: the new file takes the link's own place.
    return real ? std::string(real.get()) : path;
}

int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), std::min(content.size(), kWriteChunk));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

int ReplaceFileContents(const std::string& path, std::string_view content) {
    const std::string target = FileBehind(path);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return EISDIR;
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) return EISDIR;

    // Hidden, beside the file, so the rename never crosses file systems.
    std::string temporary;
    UniqueFd fd;
    for (int attempt = 0; attempt < kNameAttempts && !fd.valid(); ++attempt) {
        temporary = folder + "/." + name.substr(0, kNameStemBytes) + "." + RandomPart();
        fd.reset(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd.valid() && errno != EEXIST) return errno;
    }
    if (!fd.valid()) return EEXIST;
    const auto fail = [&](int error) {
        fd.reset();
        ::unlink(temporary.c_str());
        return error;
    };
    if (replacing && ::fchmod(fd.get(), old.st_mode & 0777) != 0) return fail(errno);
    if (const int error = WriteAll(fd.get(), content)) return fail(error);
    // On the disk before it takes the name: a crash then leaves the old file
    // or the whole new one, never a part.
    if (::fsync(fd.get()) != 0) return fail(errno);
    // A network file system may report a failed write only now.
    if (::close(fd.release()) != 0) return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
    return 0;
}

} // namespace platform
