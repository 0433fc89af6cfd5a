#pragma once

// Shared fixtures of the Buscador tests: temporary folder trees, running
// checks as an unprivileged user in a child process, and switching locales.

#include "platform/system/EntryListing.h"
#include "platform/system/HeldFolder.h"
#include "platform/system/UniqueFd.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A temporary folder under /tmp, removed with everything inside it (folders
// with mode 0000 included) when the object goes away. Names are bytes, so
// names that are not valid UTF-8 work. Helpers take paths relative to the root
// and return the full path; they throw std::runtime_error on failure.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, without a trailing "/". Mode 0755, so any user can reach it.
    const std::string& Path() const { return root_; }
    std::string operator/(const std::string& rel) const { return root_ + "/" + rel; }

    // Every helper creates the missing folders above what it makes.
    // Creates a folder.
    std::string Mkdir(const std::string& rel, mode_t mode = 0755);
    // Creates a file of `size` zero bytes (sparse, so sizes beyond the disk
    // are fine), or replaces the size of an existing one.
    std::string File(const std::string& rel, off_t size = 0, mode_t mode = 0644);
    // Creates a file holding `content`.
    std::string FileWith(const std::string& rel, const std::string& content, mode_t mode = 0644);
    std::string Fifo(const std::string& rel, mode_t mode = 0644);
    // Creates a listening Unix socket's file; the socket itself is closed.
    std::string Socket(const std::string& rel);
    // Creates a character device node that no driver answers (opening it
    // fails), so a test can tell whether anything opened it. Needs root;
    // returns an empty text when it cannot be made.
    std::string DeadDevice(const std::string& rel);
    // Creates `count` empty files `prefix0`, `prefix1`, ... in folder `rel`.
    std::string ManyFiles(const std::string& rel, int count, const std::string& prefix);
    // Creates `depth` folders named `folder`, each inside the one before,
    // below `rel`, with an empty file `file` in `rel` and in each of them,
    // however long the path grows. Returns the deepest folder's path (which
    // may be too long for one system call).
    std::string Chain(const std::string& rel, int depth, const std::string& folder,
                      const std::string& file);
    // Creates `rel` as a symbolic link whose text is `target`.
    std::string Symlink(const std::string& target, const std::string& rel);
    std::string Chmod(const std::string& rel, mode_t mode);

private:
    void MakeParents(const std::string& full) const;

    std::string root_;
};

// Removes `path` and everything below it, links not followed, however deep
// the tree and whatever the folders' modes. Best effort.
void RemoveAll(const std::string& path);

// Whether something is at `path` (a link counts as itself), however long
// the path is.
bool ExistsAt(const std::string& path);

// A writer blocked in open() on a FIFO: its open returns only once someone
// opens the FIFO for reading. A test puts such a FIFO in a walk's way and
// then checks that the writer is still blocked: nobody opened it. The FIFO
// may be renamed meanwhile; the writer lets go when the object goes away.
class BlockedFifoWriter {
public:
    // Returns once the writer waits inside open(); throws std::runtime_error
    // when it does not come to wait there.
    explicit BlockedFifoWriter(const std::string& path);
    ~BlockedFifoWriter();
    BlockedFifoWriter(const BlockedFifoWriter&) = delete;
    BlockedFifoWriter& operator=(const BlockedFifoWriter&) = delete;

    bool Blocked() const { return !opened_.load(); }

private:
    void Release();

    platform::UniqueFd fifo_; // O_PATH: follows the FIFO wherever it is renamed to
    std::atomic<int> tid_{0};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

// Collects failed checks inside a child process, to be reported to the parent.
class ChildChecks {
public:
    void Check(bool ok, const std::string& what) {
        if (!ok) failures_.push_back(what);
    }
    template <typename A, typename B>
    void ExpectEq(const A& actual, const B& expected, const std::string& what) {
        if (actual == expected) return;
        std::ostringstream out;
        out << what << ": expected " << testing::PrintToString(expected) << ", got "
            << testing::PrintToString(actual);
        failures_.push_back(out.str());
    }
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

using ChildBody = std::function<void(ChildChecks&)>;

// Runs `body` in a forked child and reports its failed checks (or a crash, a
// hang caught by a watchdog alarm, a failure to drop privileges) as a failed
// assertion in the parent: EXPECT_TRUE(RunInChild(...)). Use it for calls that
// could block, such as anything near a FIFO without a writer.
testing::AssertionResult RunInChild(const ChildBody& body);
// The same, but when the process runs as root the child first becomes
// nobody (BecomeNobody), so permission checks are real. Fixtures must be
// created by the parent, beforehand.
testing::AssertionResult RunAsNobody(const ChildBody& body);
bool RunningAsRoot();

// Tests running as root meet real permission checks as this user and group.
inline constexpr uid_t kNobody = 65534;
// Makes the calling process user and group nobody for good, with no
// supplementary groups: for a child process (it outlasts an exec). Returns
// what failed, empty on success. See also ScopedUnprivilegedFiles, which
// changes one thread's file accesses only, and only for a while.
std::string BecomeNobody();

// The names in a folder, "." and ".." left out, sorted by bytes; empty when
// it cannot be listed.
std::vector<std::string> EntryNames(const std::string& folder);

// Starts a listing of the folder at `folder` (bytes) as the walk starts
// one: the folder is opened into `held` (OpenFolderPath), which must stay
// open while `rec` lists it, then listed with StartListingOf; `folder` is
// also what the listing hook is told.
bool StartListingAt(platform::HeldFolder& held, const std::string& folder, std::string_view mask,
                    int attrMask, platform::EntryRecord& rec);

// Sets (or, with std::nullopt, removes) environment variables and puts the
// old values back when it goes away.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// While it exists, the file accesses of the calling thread are checked as
// those of kNobody, so a test running as root meets real permission checks
// without leaving its process (the window's tests, whose widgets live on
// this thread). Other threads, and processes not running as root, are not
// affected.
class ScopedUnprivilegedFiles {
public:
    ScopedUnprivilegedFiles();
    ~ScopedUnprivilegedFiles();
    ScopedUnprivilegedFiles(const ScopedUnprivilegedFiles&) = delete;
    ScopedUnprivilegedFiles& operator=(const ScopedUnprivilegedFiles&) = delete;

private:
    bool changed_ = false;
};

// Puts the process working folder back when it goes away, even when its
// path has gone meanwhile: it holds the folder open, not its name.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder();
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    platform::UniqueFd folder_;
};

// The folder where generated locales are kept between runs.
std::string LocaleCacheDir();
// Makes sure a locale such as "es_ES.UTF-8" exists in LocaleCacheDir(),
// generating it with localedef when missing. "C", "C.UTF-8" and "POSIX" need
// nothing. `source` is localedef's input (a locale name or a file's path);
// empty means the name's language_TERRITORY part. Returns an error text,
// empty on success.
std::string EnsureLocale(const std::string& name, const std::string& source = {});

// Points the process environment at a locale: LOCPATH is the cache folder and
// LC_ALL the given name. Both are restored when the object goes away.
class UseLocale {
public:
    explicit UseLocale(const std::string& name, const std::string& source = {});

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    // For tests that set LANG or LC_NUMERIC themselves.
    ScopedEnv& Env() { return env_; }

private:
    ScopedEnv env_;
    std::string error_;
};

} // namespace testsupport
