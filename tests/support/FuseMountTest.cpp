// The tests' own FUSE file system does what the tests that use it rely on.
#include "support/TestSupport.h"
#include "support/FuseMount.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using testsupport::FuseMount;
using testsupport::TempTree;

namespace {

// Long enough that an answer from a file system that was not hanging would
// have come many times over.
constexpr auto kHeldLongEnough = std::chrono::milliseconds(300);

// Hands errno back as the result because errno belongs to each thread, and these calls mostly run
// on another one.
int StatResult(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
}

} // namespace

TEST(FuseMount, ShowsTheSourceAndHoldsRequestsUntilReleased) {
    TempTree tree;
    tree.FileWith("carpeta/a.txt", "hola");
    tree.File("carpeta/cuelga.txt");
    FuseMount mount(tree.Path(), {.hangPattern = "cuelga*"});
    SKIP_WITHOUT_MOUNT(mount);

    // Listed before any lookup is held, since a held lookup would hold the listing of its folder
    // too.
    EXPECT_EQ(testsupport::EntryNames(mount.Path() + "/carpeta"),
              (std::vector<std::string>{"a.txt", "cuelga.txt"}));
    EXPECT_EQ(StatResult(mount.Path() + "/carpeta/a.txt"), 0);

    auto held = std::async(std::launch::async, StatResult, mount.Path() + "/carpeta/cuelga.txt");
    EXPECT_TRUE(mount.WaitUntilHeld(1));
    // The stat is known to be inside the server by now, so the timeout shows it held and not
    // merely slow to start.
    EXPECT_EQ(held.wait_for(kHeldLongEnough), std::future_status::timeout);
    ASSERT_TRUE(mount.Release());
    EXPECT_EQ(held.get(), 0);

    // The same a.txt that was answered above now has to hang, though it does not match the
    // pattern.
    ASSERT_TRUE(mount.HangEverything());
    auto all = std::async(std::launch::async, StatResult, mount.Path() + "/carpeta/a.txt");
    EXPECT_EQ(all.wait_for(kHeldLongEnough), std::future_status::timeout);
    ASSERT_TRUE(mount.Release());
    EXPECT_EQ(all.get(), 0);
}

TEST(FuseMount, EndingItFailsWhatIsStillHeldAndLeavesNothingMounted) {
    TempTree tree;
    tree.File("a.txt");
    // Declared outside the block because the destructor of a std::async future waits for its task;
    // inside, it would wait on the hung stat before the mount could end.
    std::future<int> held;
    std::string mountPoint;
    {
        FuseMount mount(tree.Path());
        SKIP_WITHOUT_MOUNT(mount);
        mountPoint = mount.Path();
        ASSERT_TRUE(mount.HangEverything());
        held = std::async(std::launch::async, StatResult, mount.Path() + "/a.txt");
        EXPECT_EQ(held.wait_for(kHeldLongEnough), std::future_status::timeout);
    }
    EXPECT_NE(held.get(), 0);
    // ENOENT shows that the folder itself is gone, not just the mount on it.
    EXPECT_EQ(StatResult(mountPoint), ENOENT);
}
