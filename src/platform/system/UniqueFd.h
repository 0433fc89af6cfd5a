/*
 * Two move-only owners over Unix handles, each with an empty value that is never closed: -1 for a
 * descriptor, null for a stream. A move empties its source as it takes the handle, and assignment
 * and destruction both end in reset(), which closes what was held.
 */
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace platform {

// Owns one file descriptor and closes it on every path out of a scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // `other` is emptied before reset() runs: moving 7 into an owner of 5 closes 5.
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives up ownership without closing; the caller must now close the descriptor.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Owns one directory stream; closing it also closes its descriptor.
class UniqueDir {
public:
    UniqueDir() = default;
    explicit UniqueDir(DIR* dir) : dir_(dir) {}
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;
    UniqueDir(UniqueDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    UniqueDir& operator=(UniqueDir&& other) noexcept {
        if (this != &other) reset(std::exchange(other.dir_, nullptr));
        return *this;
    }
    ~UniqueDir() { reset(); }

    DIR* get() const { return dir_; }
    bool valid() const { return dir_ != nullptr; }
    // Only lent: the stream still owns this descriptor, so a UniqueFd must not take it.
    int fd() const { return dir_ ? ::dirfd(dir_) : -1; }
    void reset(DIR* dir = nullptr) {
        if (dir_) ::closedir(dir_);
        dir_ = dir;
    }

private:
    DIR* dir_ = nullptr;
};

} // namespace platform
