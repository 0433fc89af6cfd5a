/*
 * Runs a separate FUSE server process on a fresh folder under /tmp and steers it with signals,
 * which it answers with single bytes. EnterPrivateMountNamespace has to succeed first, or the
 * constructor mounts nothing and leaves a reason in why_. The constructor spawns the server, then
 * waits until the kernel's mount table shows the folder. After that, Signal and WaitUntilHeld read
 * the same pipe through ReadServer, which adds each 'w' byte to held_, so a held request is
 * counted whichever of them reads it. The destructor stops the server before it removes the
 * folder.
 */
#include "support/FuseMount.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

// Set only once both steps of EnterPrivateMountNamespace have worked; a namespace whose mounts
// still propagate does not count.
bool gPrivateMounts = false;

// How long the server may take to mount, and to end: a few hundred
// milliseconds on a loaded machine; much more means it will not.
constexpr auto kServerPatience = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// How long a call may take before it is taken to wait for a hung mount: a
// call that reaches no file system takes microseconds, even under a
// sanitizer on a loaded machine.
constexpr auto kStuckCall = std::chrono::seconds(10);

bool MountedAt(const std::string& path) {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The mount point is the fifth field: in "36 35 0:31 / /tmp/x rw" the four before it are
        // read only to get past them.
        fields >> id >> parent >> device >> root >> mountPoint;
        if (mountPoint == path) return true;
    }
    return false;
}

} // namespace

bool EnterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Mounts made here must not travel back to the namespace we came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    gPrivateMounts = true;
    return true;
}

FuseMount::FuseMount(const std::string& source) : FuseMount(source, Options{}) {}

FuseMount::FuseMount(const std::string& source, const Options& options) {
    if (!gPrivateMounts) {
        why_ = "no private mount namespace here (needs root): nothing is mounted";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = "no /dev/fuse here";
        return;
    }
    char pattern[] = "/tmp/buscador-mount-XXXXXX";
    if (!::mkdtemp(pattern)) {
        why_ = std::string("no mount point: ") + std::strerror(errno);
        return;
    }
    // From here on the destructor removes the folder, also when a later step fails and the
    // constructor returns early.
    mountPoint_ = pattern;

    std::vector<std::string> args = {BUSCADOR_TEST_FUSE, source, mountPoint_};
    if (!options.hangPattern.empty()) args.push_back("--hang=" + options.hangPattern);
    if (options.followLinks) args.emplace_back("--follow-links");
    if (options.unknownTypes) args.emplace_back("--unknown-types");
    if (options.delayMicroseconds > 0)
        args.push_back("--delay-us=" + std::to_string(options.delayMicroseconds));
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn.
    argv.push_back(nullptr);

    // The server acknowledges each signal on its standard output.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        why_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    acknowledgements_.reset(ends[0]);
    // Closed when the constructor returns, which leaves the server's copy as the write end. If the
    // server dies, ReadServer then meets end of file at once instead of waiting out
    // kServerPatience.
    const platform::UniqueFd writeEnd(ends[1]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    const int error = ::posix_spawn(&server_, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        server_ = -1;
        why_ = std::string("cannot start buscador-test-fuse: ") + std::strerror(error);
        return;
    }
    mounted_ = WaitUntilMounted();
}

bool FuseMount::WaitUntilMounted() {
    const auto deadline = std::chrono::steady_clock::now() + kServerPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (MountedAt(mountPoint_)) return true;
        int status = 0;
        // A server that has ended is reaped here, and server_ goes back to -1 so that neither
        // Signal nor the destructor signals a process id that may since belong to another process.
        if (::waitpid(server_, &status, WNOHANG) == server_) {
            server_ = -1;
            why_ = "buscador-test-fuse ended without mounting (see its error above)";
            return false;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    why_ = "buscador-test-fuse did not mount in time";
    return false;
}

FuseMount::~FuseMount() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        // SIGTERM gets ten seconds, checked every 10 ms; then SIGKILL, and a blocking wait so that
        // no zombie stays behind.
        const auto deadline = std::chrono::steady_clock::now() + kServerPatience;
        int status = 0;
        while (::waitpid(server_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(server_, SIGKILL);
                ::waitpid(server_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    if (!mountPoint_.empty()) {
        // A mount the server left behind would make rmdir fail as busy; MNT_DETACH takes it away
        // even while something still uses it.
        if (MountedAt(mountPoint_)) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        ::rmdir(mountPoint_.c_str());
    }
}

bool FuseMount::ReadServer(char& got) {
    pollfd ready{acknowledgements_.get(), POLLIN, 0};
    const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kServerPatience);
    // Poll also wakes when the pipe is closed; the read then gives 0 bytes, which counts as no
    // answer.
    if (::poll(&ready, 1, static_cast<int>(patience.count())) != 1) return false;
    if (::read(acknowledgements_.get(), &got, 1) != 1) return false;
    if (got == 'w') ++held_;
    return true;
}

bool FuseMount::Signal(int signal, char acknowledgement) {
    if (server_ <= 0 || ::kill(server_, signal) != 0) return false;
    char got = 0;
    // Held requests may be reported ahead of the answer: for "wwh" after SIGUSR1, held_ grows by 2
    // and 'h' decides the result.
    while (ReadServer(got)) {
        if (got != 'w') return got == acknowledgement;
    }
    return false;
}

bool FuseMount::WaitUntilHeld(int count) {
    char got = 0;
    // held_ is never reset, so count is a running total, and reports that Signal has already read
    // let this return without waiting.
    while (held_ < count) {
        if (server_ <= 0 || !ReadServer(got)) return false;
    }
    return true;
}

bool ReturnsWhileHung(FuseMount& mount, const std::function<void()>& call) {
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The predicate covers a call that returns before this thread starts waiting, when the
        // notification finds nobody to wake.
        if (changed.wait_for(lock, kStuckCall, [&] { return returned; })) return;
        released = true;
        // Release can wait for the server's answer, and the calling thread needs the mutex as soon
        // as its call comes back.
        lock.unlock();
        mount.Release();
    });
    call();
    {
        const std::lock_guard lock(mutex);
        returned = true;
    }
    changed.notify_all();
    watchdog.join();
    // Read without the lock, which is sound because the watchdog has been joined.
    return !released;
}

bool FuseMount::HangEverything() {
    return Signal(SIGUSR1, 'h');
}

bool FuseMount::Release() {
    return Signal(SIGUSR2, 'r');
}

} // namespace testsupport
