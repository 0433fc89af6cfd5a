// The threads that read folders ahead of the walk, on their own: what a
// listing taken from them carries, and when their size reads end.
#include "support/FuseMount.h"
#include "support/TestSupport.h"

#include "platform/system/HeldFolder.h"
#include "search/FolderReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using testsupport::FuseMount;
using testsupport::TempTree;

// Queues `sub` (in the folder at `path`) and takes its listing once a
// thread has begun reading it (the walk lists one nobody began itself).
FolderReadAhead::Listing TakeSub(FolderReadAhead& ahead, const std::string& path,
                                 const std::string& sub) {
    std::atomic<bool> began{false};
    SetListAheadHook([&](const std::string&, bool sizes) {
        if (!sizes) began.store(true);
    });
    const platform::HeldFolder parent = platform::OpenFolderPath(path);
    ahead.Queue(path, parent.device, parent.inode, &sub, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!began.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetListAheadHook({});
    const platform::HeldFolder folder = platform::OpenFolderPath(path + sub + "/");
    return ahead.Take(path + sub + "/", folder.device, folder.inode);
}

// After a folder is listed, a thread reads the sizes of the files the walk
// will examine, as many times as asked, and of nothing else: not of files
// the mask leaves out, subfolders, "." or "..". The walk waits for each.
TEST(FolderReadAhead, ReadsTheSizesOfTheMatchingFilesOnly) {
    TempTree tree;
    tree.File("A/one.txt", 5);
    tree.File("A/two.txt", 0);
    tree.File("A/skip.jpg", 7);
    tree.Mkdir("A/sub.txt");
    for (const int reads : {1, 2}) {
        SCOPED_TRACE(reads);
        auto tokens = std::make_shared<RunTokens>();
        FolderReadAhead ahead(1, tokens, 4, "*.txt", reads);
        const FolderReadAhead::Listing listing = TakeSub(ahead, tree / "", "A");
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(listing->Reads(), reads);
        int sized = 0;
        for (std::size_t i = 0; i < listing->entries.size(); ++i) {
            const std::string& name = listing->entries[i].name;
            ASSERT_EQ(listing->Await(i, *tokens), AheadListing::Outcome::Read) << name;
            const std::int64_t expected = name == "one.txt" ? 5 : 0;
            for (int r = 0; r < SizeReadAhead::kMaxReads; ++r)
                EXPECT_EQ(listing->SizesOf(i).read[r], r < reads ? expected : 0) << name;
            sized += name == "one.txt" || name == "two.txt";
        }
        EXPECT_EQ(sized, 2);
    }
}

// Once the walk closes a folder's listing, or the run is stopped, nobody
// reads more sizes there: a read held in the mount goes on when let go, and
// is the last. A closed listing's read in hand is waited for; a stopped
// run's is given up after a while, and nothing more is read there.
TEST(FolderReadAhead, SizeReadsEndWhenTheWalkClosesTheListingOrTheRunStops) {
    using Outcome = AheadListing::Outcome;
    TempTree tree;
    for (int i = 0; i < 10; ++i)
        tree.File("A/x" + std::to_string(i), i + 1);
    tree.File("A/cuelga", 99);
    tree.File("B/y", 1);
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "closed");
        FuseMount mount(tree.Path(), {.hangPattern = "cuelga"});
        SKIP_WITHOUT_MOUNT(mount);
        auto tokens = std::make_shared<RunTokens>();
        FolderReadAhead::Listing listing;
        std::size_t held = 0;
        {
            FolderReadAhead ahead(1, tokens, 4, "*", 1);
            listing = TakeSub(ahead, mount.Path() + "/", "A");
            ASSERT_NE(listing, nullptr);
            ASSERT_TRUE(mount.WaitUntilHeld(1));
            while (listing->entries[held].name != "cuelga")
                ++held;
            // Entries come after the held one: "." and "..", listed last here.
            ASSERT_LT(held + 1, listing->entries.size());
            if (stop) {
                tokens->Stop();
                EXPECT_EQ(listing->Await(held, *tokens), Outcome::GivenUp);
                ASSERT_TRUE(mount.Release());
            } else {
                listing->Close();
                ASSERT_TRUE(mount.Release());
                EXPECT_EQ(listing->Await(held, *tokens), Outcome::Read);
                EXPECT_EQ(listing->Await(held + 1, *tokens), Outcome::Unclaimed);
                // The one thread reads B once it is done with A.
                ASSERT_NE(TakeSub(ahead, mount.Path() + "/", "B"), nullptr);
            }
        }
        // The thread is done with A: what it read is all there is.
        for (std::size_t i = 0; i < listing->entries.size(); ++i) {
            const Outcome expected = i <= held ? Outcome::Read
                                     : stop    ? Outcome::GivenUp
                                               : Outcome::Unclaimed;
            EXPECT_EQ(listing->Await(i, *tokens), expected) << listing->entries[i].name;
        }
        EXPECT_EQ(listing->SizesOf(held).read[0], 99);
    }
}

} // namespace
