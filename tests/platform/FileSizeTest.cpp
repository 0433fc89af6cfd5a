#include "support/TestSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/FileSize.h"
#include "platform/text/SizeText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ChildChecks;
using testsupport::RunAsNobody;
using testsupport::RunInChild;
using testsupport::StartListingAt;
using testsupport::TempTree;

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

struct SizeCase {
    std::string rel;
    std::int64_t size;                 // ReadableFileSizeAt
    std::optional<std::int32_t> value; // ShownFileSize of that size
    bool vanish = false;               // deleted once listed, before it is read
};

// Lists the folder holding `rel` (held in `held`) until its entry is in
// hand, as the walk meets it, so the size is read in the folder the listing
// holds open.
bool ListUpTo(const TempTree& tree, const std::string& rel, platform::HeldFolder& held,
              platform::EntryRecord& rec) {
    const std::size_t slash = rel.rfind('/');
    const std::string folder =
        slash == std::string::npos ? tree.Path() : tree / rel.substr(0, slash);
    const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    for (bool more = StartListingAt(held, folder, "*", platform::kListEverything, rec); more;
         more = platform::NextEntry(rec))
        if (rec.name == name) return true;
    return false;
}

// Every check runs in a child process: a FIFO without a writer must never be
// opened, and if it were, the child's watchdog turns the hang into a failure.
void CheckSizes(const TempTree& tree, const std::vector<SizeCase>& cases, ChildChecks& checks) {
    for (const SizeCase& c : cases) {
        platform::HeldFolder held;
        platform::EntryRecord rec;
        if (!ListUpTo(tree, c.rel, held, rec)) {
            checks.Check(false, c.rel + " is not listed");
            continue;
        }
        if (c.vanish) checks.Check(::unlink((tree / c.rel).c_str()) == 0, "deleting " + c.rel);
        const std::int64_t size = platform::ReadableFileSizeAt(rec.FolderFd(), rec.name.c_str());
        checks.ExpectEq(size, c.size, "ReadableFileSizeAt(" + c.rel + ")");
        checks.ExpectEq(platform::ShownFileSize(size), c.value, "ShownFileSize(" + c.rel + ")");
    }
}

// Makes the calling process's system-call filter refuse faccessat2 with
// EPERM, as the filters of container runtimes written before it did. False
// when the filter cannot be set.
bool RefuseNewerAccessCall() {
#if defined(__x86_64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_faccessat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

class FileSizeTest : public testing::Test {
protected:
    void SetUp() override {
        tree.File("empty", 0);
        tree.FileWith("ten", "0123456789");
        tree.File("max", 2147483647);
        tree.File("over", 2147483648LL);
        tree.File("huge", 4 * kGiB + 100);
        tree.Symlink("ten", "link");
        tree.Symlink("nowhere", "dangling");
        tree.Mkdir("folder");
        tree.Fifo("fifo", 0644);
        tree.FileWith("secret", "0123456789", 0000);
        tree.FileWith("writeonly", "0123456789", 0200);
        tree.Symlink("secret", "link-to-secret");
        tree.Fifo("closed-fifo", 0000);
        tree.FileWith("gone", "0123456789");
        // Its names can be listed, but nothing in it can be reached.
        tree.Mkdir("locked");
        tree.FileWith("locked/inner", "0123456789");
        tree.Chmod("locked", 0444);
    }

    TempTree tree;
};

TEST_F(FileSizeTest, ReadsSizesInFull) {
    const std::vector<SizeCase> cases = {
        {"empty", 0, 0},
        {"ten", 10, 10},
        {"max", 2147483647, 2147483647},
        {"over", 2147483648LL, std::nullopt},
        {"huge", 4 * kGiB + 100, std::nullopt},
        {"link", 10, 10},
        {"dangling", -1, std::nullopt},
        {"gone", -1, std::nullopt, true},
        {"folder", -1, std::nullopt},
        {"fifo", 0, 0},
    };
    EXPECT_TRUE(RunInChild([&](ChildChecks& checks) { CheckSizes(tree, cases, checks); }));
}

TEST_F(FileSizeTest, NobodyGetsNoSizeForWhatItCannotRead) {
    const std::vector<SizeCase> cases = {
        {"ten", 10, 10}, // the child does reach the tree
        {"fifo", 0, 0},
        {"secret", -1, std::nullopt},
        {"writeonly", -1, std::nullopt},
        {"link-to-secret", -1, std::nullopt},
        {"closed-fifo", -1, std::nullopt},
        {"locked/inner", -1, std::nullopt},
    };
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) { CheckSizes(tree, cases, checks); }));
}

// What only an unprivileged user is refused, root reads.
TEST_F(FileSizeTest, RootReadsWhatNobodyCannot) {
    if (!testsupport::RunningAsRoot()) GTEST_SKIP() << "needs root";
    const std::vector<SizeCase> cases = {
        {"secret", 10, 10},    {"writeonly", 10, 10},    {"link-to-secret", 10, 10},
        {"closed-fifo", 0, 0}, {"locked/inner", 10, 10},
    };
    EXPECT_TRUE(RunInChild([&](ChildChecks& checks) { CheckSizes(tree, cases, checks); }));
}

// Without a folder or a name there is nothing to read.
TEST_F(FileSizeTest, NoFolderOrNoNameIsUnreadable) {
    const platform::UniqueFd folder(
        ::open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(platform::ReadableFileSizeAt(folder.get(), "ten"), 10);
    EXPECT_EQ(platform::ReadableFileSizeAt(folder.get(), ""), -1);
    EXPECT_EQ(platform::ReadableFileSizeAt(-1, "ten"), -1);
}

// A sandbox that refuses the newer access call gets the same answers.
TEST_F(FileSizeTest, ASandboxThatRefusesTheNewerAccessCallGetsTheSameAnswers) {
    const std::vector<SizeCase> cases = {
        {"ten", 10, 10},
        {"fifo", 0, 0},
        {"secret", -1, std::nullopt},
        {"dangling", -1, std::nullopt},
    };
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) {
        checks.Check(RefuseNewerAccessCall(), "the system-call filter is set");
        checks.Check(::syscall(__NR_faccessat2, AT_FDCWD, ".", R_OK, 0) != 0 && errno == EPERM,
                     "faccessat2 is refused");
        CheckSizes(tree, cases, checks);
    }));
}

} // namespace
