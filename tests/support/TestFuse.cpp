// buscador-test-fuse: a FUSE file system for the tests that need a disk to
// misbehave the way network shares do. It shows a source folder as it is
// (reads, and the writes a delete or a move to the trash makes) and can
//  - hang: hold every request about a name that matches a pattern, or, after
//    SIGUSR1, every request at all, without answering, the way an sshfs or
//    NFS share whose server went away holds them; SIGUSR2 lets them all go;
//  - lie: with --follow-links, show links as what they point at, so a link
//    to a folder above becomes a folder that holds itself (as
//    `sshfs -o follow_symlinks` does);
//  - be slow: hold every request for a fixed time, as a distant server does;
//  - keep types back: with --unknown-types, list every entry without its
//    type (DT_UNKNOWN), as some network file systems and older disks do, so
//    that a reader has to ask what each one is.
// Each of SIGUSR1 and SIGUSR2 is acknowledged with one byte on standard
// output ('h', 'r') once it has taken effect, and every request that begins
// to hang says so with a 'w'. SIGTERM or SIGINT ends the file system at
// once, answering nothing more: the kernel then fails every request still
// held, and whatever is asked of it after.
//
//   buscador-test-fuse SOURCE MOUNTPOINT [--hang=PATTERN] [--follow-links]
//                      [--delay-us=N] [--subtype=NAME] [--unknown-types]
//
// --subtype names the mount's type ("fuse.NAME"), so that it can stand for a
// network share (sshfs) where the program tells drives by their type.
// It stays in the foreground. Entries and attributes are never cached by the
// kernel, so every lookup after a hang reaches it (and waits).
#define FUSE_USE_VERSION 312

#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Settings {
    std::string source;
    std::string mountPoint;
    std::string hangPattern; // empty: none
    bool followLinks = false;
    bool unknownTypes = false;
    std::chrono::microseconds delay{0};
    std::string subtype = "buscador-test";
};

Settings gSettings;
// Requests answered at once at most: far more than any test holds.
constexpr unsigned kMostThreads = 256;
int gSource = -1; // the source folder, every path is taken relative to it

std::mutex gMutex;
std::condition_variable gChanged;
bool gHangAll = false;  // SIGUSR1 .. SIGUSR2
bool gReleased = false; // SIGUSR2: the pattern holds nothing any more

// The path below the source: "." for the root.
const char* Relative(const char* path) {
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

bool HeldByPattern(const char* path) {
    if (gSettings.hangPattern.empty() || gReleased) return false;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return ::fnmatch(gSettings.hangPattern.c_str(), name, 0) == 0;
}

void Acknowledge(char what);

// Every request passes here first: held while it should hang, delayed when
// the file system is slow.
void Gate(const char* path) {
    {
        std::unique_lock lock(gMutex);
        const auto free = [&] { return !(gHangAll || HeldByPattern(path)); };
        if (!free()) Acknowledge('w');
        gChanged.wait(lock, free);
    }
    if (gSettings.delay.count() > 0) std::this_thread::sleep_for(gSettings.delay);
}

int Errno() {
    return -errno;
}

int StatAt(const char* rel, struct stat* st) {
    const int flags = gSettings.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::fstatat(gSource, rel, st, flags) == 0 ? 0 : Errno();
}

void* Init(fuse_conn_info* /*conn*/, fuse_config* cfg) {
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* /*fi*/) {
    Gate(path);
    return StatAt(Relative(path), st);
}

int Access(const char* path, int mask) {
    Gate(path);
    const int flags = gSettings.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    return ::faccessat(gSource, Relative(path), mask, flags) == 0 ? 0 : Errno();
}

int ReadLink(const char* path, char* buffer, size_t size) {
    Gate(path);
    if (size == 0) return -EINVAL;
    const ssize_t n = ::readlinkat(gSource, Relative(path), buffer, size - 1);
    if (n < 0) return Errno();
    buffer[n] = '\0';
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t /*offset*/,
            fuse_file_info* /*fi*/, fuse_readdir_flags /*flags*/) {
    Gate(path);
    const int fd = ::openat(gSource, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Errno();
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = Errno();
        ::close(fd);
        return error;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        const int flags = gSettings.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
        if (gSettings.unknownTypes) {
            st.st_ino = entry->d_ino; // no type bits: the kernel lists DT_UNKNOWN
        } else if (::fstatat(fd, entry->d_name, &st, flags) != 0) {
            st.st_ino = entry->d_ino;
            st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        }
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
    }
    ::closedir(dir);
    return 0;
}

int Open(const char* path, fuse_file_info* fi) {
    Gate(path);
    const int fd = ::openat(gSource, Relative(path), fi->flags | O_CLOEXEC);
    if (fd < 0) return Errno();
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    Gate(path);
    const int fd = ::openat(gSource, Relative(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return Errno();
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    Gate(path);
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? Errno() : static_cast<int>(n);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    Gate(path);
    const ssize_t n = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? Errno() : static_cast<int>(n);
}

int Release(const char* /*path*/, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    Gate(path);
    if (fi) return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : Errno();
    const int fd = ::openat(gSource, Relative(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Errno();
    const int result = ::ftruncate(fd, size) == 0 ? 0 : Errno();
    ::close(fd);
    return result;
}

int Unlink(const char* path) {
    Gate(path);
    return ::unlinkat(gSource, Relative(path), 0) == 0 ? 0 : Errno();
}

int MakeDir(const char* path, mode_t mode) {
    Gate(path);
    return ::mkdirat(gSource, Relative(path), mode) == 0 ? 0 : Errno();
}

int RemoveDir(const char* path) {
    Gate(path);
    return ::unlinkat(gSource, Relative(path), AT_REMOVEDIR) == 0 ? 0 : Errno();
}

int Rename(const char* from, const char* to, unsigned int flags) {
    Gate(from);
    Gate(to);
    if (flags != 0) return -EINVAL;
    return ::renameat(gSource, Relative(from), gSource, Relative(to)) == 0 ? 0 : Errno();
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* /*fi*/) {
    Gate(path);
    return ::fchmodat(gSource, Relative(path), mode, 0) == 0 ? 0 : Errno();
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* /*fi*/) {
    Gate(path);
    return ::utimensat(gSource, Relative(path), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : Errno();
}

int StatFs(const char* path, struct statvfs* st) {
    Gate(path);
    return ::fstatvfs(gSource, st) == 0 ? 0 : Errno();
}

// Tells whoever sent a signal that it has taken effect: from now on every
// request sees the new state.
void Acknowledge(char what) {
    if (::write(STDOUT_FILENO, &what, 1) != 1) {
        // Nobody listens: nothing to tell.
    }
}

// Signals are taken here, on a thread of their own, so the held requests can
// be let go from normal code.
void WatchSignals(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0) continue;
        std::unique_lock lock(gMutex);
        switch (signal) {
        case SIGUSR1:
            gHangAll = true;
            Acknowledge('h');
            break;
        case SIGUSR2:
            gHangAll = false;
            gReleased = true;
            Acknowledge('r');
            break;
        default:
            // Out of sight at once; closing the device (by ending) fails
            // every request still in the kernel. The lock stays taken, so
            // no held request is answered meanwhile.
            ::umount2(gSettings.mountPoint.c_str(), MNT_DETACH);
            std::_Exit(0);
        }
        gChanged.notify_all();
    }
}

[[noreturn]] void Usage() {
    std::fputs("usage: buscador-test-fuse SOURCE MOUNTPOINT [--hang=PATTERN] [--follow-links] "
               "[--delay-us=N] [--subtype=NAME] [--unknown-types]\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, 7) == "--hang=") {
            gSettings.hangPattern = std::string(arg.substr(7));
        } else if (arg == "--follow-links") {
            gSettings.followLinks = true;
        } else if (arg == "--unknown-types") {
            gSettings.unknownTypes = true;
        } else if (arg.substr(0, 10) == "--subtype=") {
            gSettings.subtype = std::string(arg.substr(10));
        } else if (arg.substr(0, 11) == "--delay-us=") {
            gSettings.delay = std::chrono::microseconds(std::atol(argv[i] + 11));
        } else if (!arg.empty() && arg.front() == '-') {
            Usage();
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) Usage();
    gSettings.source = positional[0];
    gSettings.mountPoint = positional[1];
    gSource = ::open(gSettings.source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gSource < 0) {
        std::perror(gSettings.source.c_str());
        return 1;
    }

    // Nobody may be reading what it tells: a full pipe must never hold a
    // request (or the signal watcher) under the lock. A byte that does not
    // fit is dropped.
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);

    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, s);
    // Blocked before any thread starts, so only the watcher takes them.
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(WatchSignals, signals).detach();

    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.access = Access;
    ops.readlink = ReadLink;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.release = Release;
    ops.truncate = Truncate;
    ops.unlink = Unlink;
    ops.mkdir = MakeDir;
    ops.rmdir = RemoveDir;
    ops.rename = Rename;
    ops.chmod = ChangeMode;
    ops.utimens = SetTimes;
    ops.statfs = StatFs;

    // Many threads: held requests must not starve the others (libfuse's
    // own default is ten).
    std::string program = "buscador-test-fuse";
    std::string optionFlag = "-o";
    std::string options = "fsname=buscador-test,subtype=" + gSettings.subtype;
    std::vector<char*> fuseArgv = {program.data(), optionFlag.data(), options.data()};
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fuseArgv.size()), fuseArgv.data());
    fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!fs) return 1;
    if (fuse_mount(fs, gSettings.mountPoint.c_str()) != 0) {
        fuse_destroy(fs);
        return 1;
    }
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, kMostThreads);
    fuse_loop_cfg_set_idle_threads(loop, kMostThreads);
    const int result = fuse_loop_mt(fs, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_unmount(fs);
    fuse_destroy(fs);
    // Unmounted from outside: ends without destroying what the signal
    // watcher, still running, uses.
    std::_Exit(result == 0 ? 0 : 1);
}
