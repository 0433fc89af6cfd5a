#pragma once

// A FUSE file system of the tests' own (buscador-test-fuse) mounted over a
// source folder, for the cases only a misbehaving disk shows: a network
// share whose server stopped answering, a share that shows a link to a
// folder above as a folder, a slow share. Mounts need root and /dev/fuse,
// and are made only in the test program's own mount namespace, so nothing
// shows outside it; where either is missing the tests that need a mount are
// skipped.

#include "platform/system/UniqueFd.h"

#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

// Gives this process a mount namespace of its own, with nothing shared back.
// Call it first thing in main, before any thread starts (threads started
// later share it). False where the system does not allow it.
bool EnterPrivateMountNamespace();

class FuseMount {
public:
    struct Options {
        // Requests about names matching this pattern (fnmatch) hang until
        // Release(); empty: none does. The kernel asks about one name of a
        // folder at a time, so a held lookup also holds every other lookup
        // in its folder, and the folder's listing.
        std::string hangPattern;
        // Links are shown as what they point at.
        bool followLinks = false;
        // Every request takes this long.
        int delayMicroseconds = 0;
        // Listings give no entry's type (DT_UNKNOWN): a reader must ask.
        bool unknownTypes = false;
    };

    // Mounts `source` at a new folder. When that cannot be done here,
    // Mounted() is false and Why() says why.
    explicit FuseMount(const std::string& source);
    FuseMount(const std::string& source, const Options& options);
    // Ends the file system (every request still waiting in it then fails)
    // and removes the mount point.
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The mount point, without a trailing "/".
    const std::string& Path() const { return mountPoint_; }

    // From now on no request is answered, as when a server goes away but its
    // connection stays. Returns once that holds (false if the server did
    // not say so).
    bool HangEverything();
    // Every held request goes on, and nothing hangs any more.
    bool Release();
    // Returns once `count` requests in all have begun to hang since the
    // mount (false if they did not come in time): a test learns that some
    // thread is inside the kernel on a held request.
    bool WaitUntilHeld(int count);

private:
    bool WaitUntilMounted();
    bool Signal(int signal, char acknowledgement);
    // Reads the server's next byte, counting the held requests it tells of;
    // false when none comes in time.
    bool ReadServer(char& got);

    std::string mountPoint_;
    pid_t server_ = -1;
    platform::UniqueFd acknowledgements_; // the server's standard output
    int held_ = 0;                        // requests the server said began to hang
    bool mounted_ = false;
    std::string why_;
};

// Runs `call` on this thread while `mount` hangs, and tells whether it came
// back on its own: a call that asks no file system returns at once, one that
// waits for the mount never does. So that the test can go on and fail rather
// than wait for ever, a call still running after a long while (far longer
// than any call that does not wait) gets the mount released.
bool ReturnsWhileHung(FuseMount& mount, const std::function<void()>& call);

} // namespace testsupport

// Skips the test where the mount cannot be made.
#define SKIP_WITHOUT_MOUNT(mount)                                                                  \
    do {                                                                                           \
        if (!(mount).Mounted()) GTEST_SKIP() << (mount).Why();                                     \
    } while (false)
