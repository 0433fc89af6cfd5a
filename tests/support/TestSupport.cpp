/*
 * Builds what the tests need from the system around them and puts it back afterwards: temporary
 * trees, unprivileged file access, a blocked FIFO writer, environment, working folder and locales.
 * The TempTree methods turn a relative name into a full path below the root and report failure by
 * throwing errno's text, while the tree's removal is best effort. Checks that must not disturb the
 * test process run in a forked child, which sends its report through a pipe and its verdict as
 * exit code. The scoped types change state in a constructor or setter and restore it in the
 * destructor. UseLocale builds on ScopedEnv and on EnsureLocale, which generates a locale into a
 * cache shared between test processes.
 */
#include "support/TestSupport.h"

#include "support/ProgramRun.h"

#include "platform/system/HeldFolder.h"

#include <locale.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace testsupport {

// A folder that cannot be opened gives the same empty list as an empty one. The names are sorted
// because readdir promises no order.
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* ent = ::readdir(dir)) {
            const std::string name = ent->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The opened folder goes into the caller's `held`, so its descriptor stays open after this
// returns, for as long as the caller keeps it.
bool StartListingAt(platform::HeldFolder& held, const std::string& folder, std::string_view mask,
                    int attrMask, platform::EntryRecord& rec) {
    held = platform::OpenFolderPath(folder);
    return platform::StartListingOf(held.fd.get(), false, folder, mask, attrMask, rec);
}

namespace {

// Generous: a watchdog for calls that would block forever, not a timing check.
constexpr unsigned kChildWatchdogSeconds = 30;

// Debian's path: spawned directly, with no search of PATH.
constexpr const char* kLocaledef = "/usr/bin/localedef";
// Building one locale takes a second or two; a generous watchdog, not a
// timing check.
constexpr std::chrono::seconds kLocaledefTime{120};

// Takes the reason from errno as it stands at the call, so nothing that may change errno belongs
// between the failing call and this one. Fail("mkdir", "/tmp/x") after ENOENT throws "mkdir
// '/tmp/x': No such file or directory".
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

// Opens the folder `name` in `parent` for listing, never through a link,
// after making it accessible (mode-0000 folders included).
platform::UniqueFd OpenToEmpty(int parent, const char* name) {
    ::fchmodat(parent, name, 0700, 0);
    // The result of the mode change is not looked at: if the folder is still out of reach, the
    // open fails and the invalid descriptor tells the caller.
    return platform::UniqueFd(
        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Deletes every entry of the open folder `folder` that is not a folder and
// returns the name of a subfolder still in it that is not in `stuck`, or an
// empty text.
std::string EmptyButOneFolder(int folder, const std::set<std::pair<dev_t, ino_t>>& stuck) {
    // Opening "." anew gives a descriptor with a read position of its own, so each call lists from
    // the beginning, and closedir leaves the caller's `folder` open.
    platform::UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
    if (!dir) return {};
    // From here the directory stream owns the descriptor and closedir closes it; without the
    // release it would be closed twice.
    listing.release();
    std::string sub;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Deleting comes first and needs no stat: unlinkat without AT_REMOVEDIR refuses folders,
        // so what gets past this line is a folder or an entry that would not go.
        if (name == "." || name == ".." || ::unlinkat(folder, e->d_name, 0) == 0) continue;
        struct stat st {};
        if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            !stuck.count({st.st_dev, st.st_ino})) {
            sub = name;
            break;
        }
    }
    ::closedir(dir);
    return sub;
}

// Removes `path` and everything below it without following links; folders are
// made accessible first, so mode-0000 folders go too. Holds two descriptors
// at most, however deep the tree. Best effort.
void RemoveTree(const std::string& path) {
    // lstat, so that a link given as `path` is itself deleted and what it points at stays.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    ::chmod(path.c_str(), 0700);
    platform::UniqueFd at(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> down;           // the folders entered below `path`
    std::set<std::pair<dev_t, ino_t>> stuck; // folders that would not go
    // Walks down into one subfolder at a time and back up through "..". For path/a/b: enter a,
    // enter b, find b without subfolders, go up and remove b, list a again, go up and remove a,
    // then stop at `path` with `down` empty. Every turn goes down, goes up, or adds to `stuck`,
    // which is what brings the walk to an end.
    while (at.valid()) {
        const std::string sub = EmptyButOneFolder(at.get(), stuck);
        if (!sub.empty()) {
            platform::UniqueFd next = OpenToEmpty(at.get(), sub.c_str());
            if (next.valid()) {
                down.push_back(sub);
                at = std::move(next);
                continue;
            }
            // A folder that cannot be entered is remembered by device and inode, so the next
            // listing passes over it; otherwise the same name would come back forever.
            if (::fstatat(at.get(), sub.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                stuck.insert({st.st_dev, st.st_ino});
            continue;
        }
        if (down.empty()) break;
        // The parent is opened while the emptied folder is still linked into it. If that fails,
        // the removal fails too, `at` becomes invalid with the move below, and the loop ends.
        platform::UniqueFd up(::openat(at.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (::fstat(at.get(), &st) == 0 &&
            ::unlinkat(up.get(), down.back().c_str(), AT_REMOVEDIR) != 0)
            stuck.insert({st.st_dev, st.st_ino});
        down.pop_back();
        at = std::move(up);
    }
    ::rmdir(path.c_str());
}

// A pipe may take only part of the text at once, so it goes on from where the last write stopped.
// Errors other than EINTR drop the rest silently.
void WriteAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The child's exit code is the verdict: 0 for passed, 1 for failed checks, 2 when privileges could
// not be dropped, 3 for an exception. The child leaves through _exit, so exit handlers and static
// destructors inherited from the test process do not run a second time.
testing::AssertionResult RunForked(const ChildBody& body, bool dropPrivileges) {
    int fds[2];
    if (::pipe(fds) != 0) return testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return testing::AssertionFailure() << "fork: " << std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(kChildWatchdogSeconds);
        std::string report;
        int code = 0;
        const std::string dropError = dropPrivileges ? BecomeNobody() : std::string();
        if (!dropError.empty()) {
            report = "could not drop privileges: " + dropError;
            code = 2;
        } else {
            // Nothing may be thrown past this point in the child: it would unwind into the copied
            // test runner and carry on with the parent's tests.
            try {
                ChildChecks checks;
                body(checks);
                for (const std::string& f : checks.Failures())
                    report += f + "\n";
                code = checks.Failures().empty() ? 0 : 1;
            } catch (const std::exception& e) {
                report = std::string("exception in child: ") + e.what();
                code = 3;
            } catch (...) {
                report = "unknown exception in child";
                code = 3;
            }
        }
        WriteAll(fds[1], report);
        ::close(fds[1]);
        ::_exit(code);
    }

    ::close(fds[1]);
    // The pipe is read to its end before waitpid: a child whose report fills the pipe blocks in
    // write, and waiting first would leave both stuck. The end shows only once the write ends are
    // closed, hence the close above.
    std::string report;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            report.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    const char* who = dropPrivileges && RunningAsRoot() ? "child running as uid 65534" : "child";
    // A signal comes first because such a child has no exit code. SIGALRM is the alarm set in the
    // child, whose default action kills it; whatever it had reported is still shown.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        return testing::AssertionFailure()
               << who << " killed by signal " << sig << " (" << ::strsignal(sig) << ")"
               << (sig == SIGALRM ? ": it blocked until the watchdog fired" : "") << "\n"
               << report;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << who << " reported:\n" << report;
}

} // namespace

TempTree::TempTree() {
    char pattern[] = "/tmp/buscador-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) Fail("mkdtemp", pattern);
    root_ = pattern;
    // mkdtemp makes the folder with mode 0700; 0755 lets a child running as another user enter it.
    if (::chmod(root_.c_str(), 0755) != 0) Fail("chmod", root_);
}

TempTree::~TempTree() {
    RemoveTree(root_);
}

// Creates the missing folders above `full` (mode 0755).
void TempTree::MakeParents(const std::string& full) const {
    // The search starts behind the root and its slash, and the last component is left to the
    // caller. With root /tmp/r and `full` /tmp/r/a/b/c, it makes /tmp/r/a and /tmp/r/a/b but not
    // c.
    for (std::size_t slash = full.find('/', root_.size() + 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        const std::string parent = full.substr(0, slash);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir", parent);
    }
}

std::string TempTree::Mkdir(const std::string& rel, mode_t mode) {
    std::string full = *this / rel;
    MakeParents(full);
    if (::mkdir(full.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir", full);
    // mkdir's mode is cut by the umask, chmod's is not. It also gives the wanted mode to a folder
    // that was already there.
    if (::chmod(full.c_str(), mode) != 0) Fail("chmod", full);
    return full;
}

std::string TempTree::File(const std::string& rel, off_t size, mode_t mode) {
    std::string full = *this / rel;
    MakeParents(full);
    // An existing file keeps its content up to `size`. A new one is only stretched by ftruncate,
    // so it reads as zeros and a huge size takes hardly any disk space.
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) Fail("open", full);
    const bool ok = ::ftruncate(fd, size) == 0 && ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (!ok) Fail("ftruncate/fchmod", full);
    return full;
}

std::string TempTree::FileWith(const std::string& rel, const std::string& content, mode_t mode) {
    std::string full = *this / rel;
    MakeParents(full);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("open", full);
    // One write has to take the whole content; a short one counts as failure. The mode is set
    // last, through the descriptor, so even 0000 does not get in the way of writing.
    const bool ok =
        ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
        ::fchmod(fd, mode) == 0;
    ::close(fd);
    if (!ok) Fail("write/fchmod", full);
    return full;
}

std::string TempTree::Fifo(const std::string& rel, mode_t mode) {
    std::string full = *this / rel;
    MakeParents(full);
    if (::mkfifo(full.c_str(), 0600) != 0) Fail("mkfifo", full);
    if (::chmod(full.c_str(), mode) != 0) Fail("chmod", full);
    return full;
}

std::string TempTree::Socket(const std::string& rel) {
    std::string full = *this / rel;
    MakeParents(full);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing null, which the memcpy below copies too: with the 108
    // bytes Linux has here, 107 characters fit.
    if (full.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, full.c_str(), full.size() + 1);
    // The descriptor closes on return but the socket's name stays in the folder, with nobody
    // listening behind it.
    const platform::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Fail("bind", full);
    return full;
}

std::string TempTree::DeadDevice(const std::string& rel) {
    // A major number set aside for local use that no driver has taken here:
    // opening the node fails with ENXIO.
    std::ifstream devices("/proc/devices");
    std::set<unsigned> taken;
    // Only lines that start with a number count, so headings and blank lines drop out. Character
    // and block devices are both listed there, and a number used by either is passed over.
    for (std::string line; std::getline(devices, line);)
        if (unsigned major = 0; std::sscanf(line.c_str(), "%u", &major) == 1) taken.insert(major);
    constexpr unsigned kFirstLocal = 240, kLastLocal = 254;
    for (unsigned major = kFirstLocal; major <= kLastLocal; ++major) {
        if (taken.count(major)) continue;
        std::string full = *this / rel;
        MakeParents(full);
        // Making a device node takes privileges. An empty result tells the caller there is no such
        // node, either for that reason or because no number was free.
        if (::mknod(full.c_str(), S_IFCHR | 0644, ::makedev(major, 0)) != 0) return {};
        return full;
    }
    return {};
}

std::string TempTree::ManyFiles(const std::string& rel, int count, const std::string& prefix) {
    std::string folder = Mkdir(rel);
    const platform::UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) Fail("open", folder);
    // The files are empty and numbered from 0: count 3 with prefix "f" gives f0, f1 and f2.
    // Creating them relative to the open folder spares resolving its path each time.
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        const platform::UniqueFd file(
            ::openat(at.get(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        if (!file.valid()) Fail("create", folder + "/" + name);
    }
    return folder;
}

// Puts `depth` nested folders below `rel` and, unless `file` is empty, an empty file at each
// level, first and last included. Depth 2 with "d" and "f" makes rel/f, rel/d/f and rel/d/d/f, and
// returns the path of rel/d/d.
std::string TempTree::Chain(const std::string& rel, int depth, const std::string& folder,
                            const std::string& file) {
    std::string path = Mkdir(rel);
    platform::UniqueFd at(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0;; ++level) {
        if (!at.valid()) Fail("open", path);
        if (!file.empty()) {
            const platform::UniqueFd f(
                ::openat(at.get(), file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            if (!f.valid()) Fail("create", path + "/" + file);
        }
        if (level == depth) return path;
        // Each level is made relative to the open folder above it, so the whole may grow longer
        // than the system accepts as one path; `path` serves only messages and the result.
        if (::mkdirat(at.get(), folder.c_str(), 0755) != 0) Fail("mkdir", path + "/" + folder);
        path += "/" + folder;
        // The argument is evaluated first, so openat still uses the old descriptor before reset
        // replaces it.
        at.reset(::openat(at.get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
}

void RemoveAll(const std::string& path) {
    RemoveTree(path);
}

bool ExistsAt(const std::string& path) {
    // One component at a time, so the length of the path does not matter.
    const std::size_t slash = path.rfind('/');
    // O_PATH needs no read permission on the folders, only the right to pass through them.
    platform::UniqueFd at(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    while (at.valid() && slash != std::string::npos && start < slash) {
        const std::size_t end = std::min(path.find('/', start), slash);
        // Empty parts come from a leading or doubled slash and are skipped. For "/a/b/c" the loop
        // opens a, then b, and leaves c as the leaf.
        if (end > start) {
            const std::string part = path.substr(start, end - start);
            at.reset(::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        start = end + 1;
    }
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    // The leaf is not followed, so a link whose target is gone still exists here. A parent that
    // cannot be opened gives false.
    return at.valid() && ::fstatat(at.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

// Whether the thread `tid` of this process sleeps inside open().
bool SleepsInOpen(int tid) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The thread's name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is looked for after the last one: in "12 (a) b) S 1" it is the S.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'S')
        return false;
    // The system call it sleeps in, where the kernel says.
    std::ifstream call(task + "/syscall");
    long number = -1;
    // When no number can be read there, the sleeping state alone has to do.
    if (!(call >> number)) return true;
#ifdef SYS_open
    if (number == SYS_open) return true;
#endif
    return number == SYS_openat;
}

} // namespace

// Opening with O_PATH neither blocks nor counts as a reader, so the writer still finds nobody at
// the other end. It also keeps hold of the FIFO itself, should its name be moved or deleted.
BlockedFifoWriter::BlockedFifoWriter(const std::string& path)
    : fifo_(::open(path.c_str(), O_PATH | O_CLOEXEC)) {
    if (!fifo_.valid()) Fail("open", path);
    thread_ = std::thread([this, path] {
        // Stored before the open that blocks; the constructor needs the id to look the thread up
        // under /proc.
        tid_ = static_cast<int>(::gettid());
        const platform::UniqueFd writer(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        opened_ = true;
    });
    // Generous: the writer only has to be scheduled once.
    constexpr auto kPatience = std::chrono::seconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!opened_ && !(tid_ != 0 && SleepsInOpen(tid_)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread has to be joined before throwing: the destructor does not run for a half-built
    // object, and destroying a joinable std::thread ends the process.
    if (opened_ || tid_ == 0 || !SleepsInOpen(tid_)) {
        Release();
        throw std::runtime_error("the writer did not block in open() on '" + path + "'");
    }
}

BlockedFifoWriter::~BlockedFifoWriter() {
    Release();
}

void BlockedFifoWriter::Release() {
    // Makes a second call harmless, such as the destructor's after an explicit Release.
    if (!thread_.joinable()) return;
    if (!opened_) {
        // Opened for reading through the FIFO itself, wherever it now is:
        // the writer's open returns.
        const std::string self = "/proc/self/fd/" + std::to_string(fifo_.get());
        // With O_NONBLOCK a FIFO opens for reading at once, writer or not. `reader` must live
        // until the join is done, so that the writer finds it there.
        const platform::UniqueFd reader(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        thread_.join();
        return;
    }
    thread_.join();
}

std::string TempTree::Symlink(const std::string& target, const std::string& rel) {
    // `target` is stored as given and need not exist; a relative one is resolved from the link's
    // own folder.
    std::string full = *this / rel;
    MakeParents(full);
    if (::symlink(target.c_str(), full.c_str()) != 0) Fail("symlink", full);
    return full;
}

std::string TempTree::Chmod(const std::string& rel, mode_t mode) {
    std::string full = *this / rel;
    if (::chmod(full.c_str(), mode) != 0) Fail("chmod", full);
    return full;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

testing::AssertionResult RunInChild(const ChildBody& body) {
    return RunForked(body, false);
}

testing::AssertionResult RunAsNobody(const ChildBody& body) {
    // Without root there is nothing to drop, and the body runs as the current user.
    return RunForked(body, RunningAsRoot());
}

// Returns an empty text on success. For root, setuid gives up the real, effective and saved ids
// together, so there is no way back: this belongs in a child process.
std::string BecomeNobody() {
    // The groups first: once the user is no longer root they may not change.
    if (::setgroups(0, nullptr) != 0) return std::string("setgroups: ") + std::strerror(errno);
    if (::setgid(kNobody) != 0) return std::string("setgid(65534): ") + std::strerror(errno);
    if (::setuid(kNobody) != 0) return std::string("setuid(65534): ") + std::strerror(errno);
    if (::geteuid() != kNobody || ::getegid() != kNobody) return "still privileged after setuid";
    return {};
}

// The file system ids belong to the calling thread alone on Linux, so other threads keep root's
// access and the object has to be destroyed on the thread that made it. Leaving id 0 also takes
// away the capabilities that let root pass over file permissions.
ScopedUnprivilegedFiles::ScopedUnprivilegedFiles() {
    if (!RunningAsRoot()) return;
    // The group first: once the user is no longer root it may not change.
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    // setfsuid reports no failure; asking with an invalid id returns the
    // current one.
    if (::setfsuid(static_cast<uid_t>(-1)) != static_cast<int>(kNobody)) {
        ::setfsuid(0);
        ::setfsgid(0);
        throw std::runtime_error("setfsuid did not take effect");
    }
    changed_ = true;
}

ScopedUnprivilegedFiles::~ScopedUnprivilegedFiles() {
    if (!changed_) return;
    ::setfsuid(0);
    ::setfsgid(0);
}

ScopedEnv::~ScopedEnv() {
    // Last set, first restored.
    for (; !saved_.empty(); saved_.pop_back()) {
        // An absent value means the variable was not set before, which differs from set but empty,
        // so it is removed again.
        const auto& [name, value] = saved_.back();
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

void ScopedEnv::Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name saves the old value. After Set("A", "1") and Set("A", "2") the
    // destructor brings back what A was before both.
    const bool known = std::any_of(saved_.begin(), saved_.end(),
                                   [&](const auto& entry) { return entry.first == name; });
    if (!known) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedWorkingFolder::ScopedWorkingFolder()
    : folder_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

ScopedWorkingFolder::~ScopedWorkingFolder() {
    if (folder_.valid() && ::fchdir(folder_.get()) != 0) {
        // Nowhere better to go; the next test starts wherever this one ended.
    }
}

std::string LocaleCacheDir() {
    return "/tmp/buscador-test-locales";
}

// Returns an empty text when the locale is ready, otherwise the reason. "de_DE.UTF-8" splits into
// the definition "de_DE" and the charset "UTF-8"; a given `source` replaces only the definition,
// and the result still carries `name`.
std::string EnsureLocale(const std::string& name, const std::string& source) {
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return {};
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return "locale name '" + name + "' is not of the form language_TERRITORY.CHARSET";
    const std::string input = source.empty() ? name.substr(0, dot) : source;
    const std::string charmap = name.substr(dot + 1);

    const std::string cache = LocaleCacheDir();
    const std::string target = cache + "/" + name;
    struct stat st {};
    // One file can stand for the whole locale because the folder arrives in the cache by a single
    // rename.
    if (::stat((target + "/LC_NUMERIC").c_str(), &st) == 0) return {};
    if (::mkdir(cache.c_str(), 0755) != 0 && errno != EEXIST)
        return "mkdir " + cache + ": " + std::strerror(errno);

    // Generate into a private folder and move the result in place, so that
    // test processes running side by side never see half a locale.
    std::string work = cache + "/.gen-XXXXXX";
    // mkdtemp writes the chosen name into `work` itself. Being inside the cache, the folder is on
    // the same file system, which rename requires.
    if (::mkdtemp(work.data()) == nullptr)
        return "mkdtemp in " + cache + ": " + std::strerror(errno);
    const std::string out = work + "/" + name;

    ProgramRun how;
    how.environment = EnvironmentWithout({}, {});
    how.timeout = kLocaledefTime;
    const ProgramOutcome run = RunProgramToEnd(kLocaledef, {"-i", input, "-f", charmap, out}, how);

    std::string error;
    // Judged by the file produced, not by the exit code: localedef can return nonzero for mere
    // warnings although it wrote the locale.
    if (::stat((out + "/LC_NUMERIC").c_str(), &st) != 0) {
        error = "localedef -i " + input + " -f " + charmap + " failed (" +
                (run.exited    ? "exit " + std::to_string(run.exitCode)
                 : run.spawned ? "signal " + std::to_string(run.signal)
                               : run.err) +
                "): " + run.out + run.err;
    } else if (::rename(out.c_str(), target.c_str()) != 0 && errno != ENOTEMPTY &&
               errno != EEXIST) {
        // A target that is already there is no error: another process finished first, and its
        // locale serves as well.
        error = "rename to " + target + ": " + std::strerror(errno);
    }
    RemoveTree(work);
    return error;
}

namespace {
// True when the C library finds the locale without help (installed system-wide).
bool SystemHasLocale(const std::string& name) {
    // With LOCPATH set, the lookup below would answer for that folder and not for the system.
    const char* locpath = std::getenv("LOCPATH");
    if (locpath && *locpath) return false;
    locale_t loc = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return false;
    ::freelocale(loc);
    return true;
}
} // namespace

// Changes only the environment; the C library takes it up at the next setlocale(LC_ALL, "") or in
// a program started afterwards. The variables are set even when building failed, with the reason
// kept in error_.
UseLocale::UseLocale(const std::string& name, const std::string& source) {
    // A system-wide locale is preferred: the C library leaks a little on
    // every locale lookup through LOCPATH, which the leak checker reports.
    if (SystemHasLocale(name)) {
        env_.Set("LOCPATH", std::nullopt);
    } else {
        error_ = EnsureLocale(name, source);
        env_.Set("LOCPATH", LocaleCacheDir());
    }
    env_.Set("LC_ALL", name);
}

} // namespace testsupport
