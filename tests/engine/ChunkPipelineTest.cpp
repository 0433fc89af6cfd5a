// The files' way from the listing to the rows on its own: the order they
// are examined in whatever the helper count, the folders it holds, and what
// an abandon leaves.
#include "support/TestSupport.h"
#include "support/WalkSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/HeldFolder.h"
#include "search/AheadListing.h"
#include "search/ChunkPipeline.h"
#include "search/SearchShared.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::TempTree;

// An examiner that writes down what it sees: "begin FOLDER+STATUS",
// "file FOLDER+NAME SIZE", "end FOLDER".
struct Examiner : ChunkPipeline::Examiner {
    int reads = 1;
    std::vector<std::string> seen;
    std::vector<platform::FolderOrigin> origins; // one per folder begun
    std::function<void()> onFile;

    int ReadsAhead() override { return reads; }
    void FolderBegins(const ChunkPipeline::Chunk& chunk) override {
        seen.push_back("begin " + chunk.folder + chunk.statusName);
        origins.push_back(chunk.origin);
    }
    void Examine(const ChunkPipeline::Chunk& chunk, const std::string& name,
                 SizeFeed sizes) override {
        seen.push_back("file " + chunk.folder + name + " " + std::to_string(sizes.Next()));
        if (onFile) onFile();
    }
    void FolderEnds(const ChunkPipeline::Chunk& chunk) override {
        seen.push_back("end " + chunk.folder);
    }
};

std::size_t EntriesIn(const char* folder) {
    return testsupport::EntryNames(folder).size();
}

// Each folder's files, as the walk lists them, and the name the status line
// shows after the folder.
void Expected(const std::string& folder, const std::string& mask, std::vector<std::string>& out) {
    platform::HeldFolder held;
    platform::EntryRecord rec;
    bool found = testsupport::StartListingAt(held, folder, mask, platform::kListFiles, rec);
    out.push_back("begin " + folder + (found ? rec.name : ""));
    for (; found; found = platform::NextEntry(rec))
        out.push_back(
            "file " + folder + rec.name + " " +
            std::to_string(platform::ReadableFileSizeAt(rec.FolderFd(), rec.name.c_str())));
    platform::EndListing(rec);
    out.push_back("end " + folder);
}

// Lists each of `folders` (ending in "/") through the pipeline, as the walk
// does once a folder's subfolders are done, then examines what is left.
void ListAll(ChunkPipeline& pipeline, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        platform::HeldFolder held = platform::OpenFolderPath(folder);
        ASSERT_TRUE(held.valid()) << folder;
        const platform::FolderOrigin origin{
            {static_cast<std::uint64_t>(held.device), static_cast<std::uint64_t>(held.inode)},
            {},
            1};
        pipeline.ListFiles(held.fd, folder, {}, origin);
    }
    pipeline.ExamineAll();
}

// Many small folders, empty ones, and one of several chunks, the files of
// different sizes.
std::vector<std::string> MakeFolders(TempTree& tree) {
    std::vector<std::string> folders;
    for (int f = 0; f < 90; ++f) {
        const std::string rel = "T/d" + std::to_string(f);
        tree.Mkdir(rel);
        for (int i = 0; i < f % 6; ++i)
            tree.File(rel + "/f" + std::to_string(i), f * 37 + i * 101);
        folders.push_back(tree / rel + "/");
    }
    for (int i = 0; i < 2 * static_cast<int>(SizeReadAhead::kChunk) + 5; ++i)
        tree.File("T/big/b" + std::to_string(i), i);
    folders.insert(folders.begin() + 40, tree / "T/big/");
    return folders;
}

// Whatever the helper count and however often each file is read ahead, the
// files are examined in listing order, folder after folder, each folder
// begun and ended once, with the sizes they have; each chunk carries its
// folder's origin.
TEST(ChunkPipeline, ExaminesInListingOrderWhateverTheHelperCount) {
    TempTree tree;
    const std::vector<std::string> folders = MakeFolders(tree);
    std::vector<std::string> expected;
    for (const std::string& folder : folders)
        Expected(folder, "*", expected);
    for (const int helpers : {0, 1, 2, 4}) {
        for (const int reads : {1, 2}) {
            for (const bool callsWait : {false, true}) {
                SCOPED_TRACE(::testing::Message() << helpers << " helpers, " << reads << " reads"
                                                  << (callsWait ? ", calls wait" : ""));
                Examiner examiner;
                examiner.reads = reads;
                auto tokens = std::make_shared<RunTokens>();
                ChunkPipeline pipeline(helpers, tokens, 64, "*", false, examiner, callsWait);
                EXPECT_EQ(pipeline.Helpers(), static_cast<std::size_t>(helpers));
                ListAll(pipeline, folders);
                EXPECT_EQ(examiner.seen, expected);
                ASSERT_EQ(examiner.origins.size(), folders.size());
                for (std::size_t i = 0; i < folders.size(); ++i)
                    EXPECT_EQ(examiner.origins[i].folder.inode,
                              platform::OpenFolderPath(folders[i]).inode);
            }
        }
    }
}

// A folder listed ahead comes with the sizes its readers read: the walk
// takes those, in listing order, across chunks, and reads the rest itself
// once nobody reads there any more (nobody does here); sizes read fewer
// times than the walk now reads them are read again. The listing ends
// closed to readers.
TEST(ChunkPipeline, SizesReadWithAListingAheadAreTakenAsRead) {
    TempTree tree;
    constexpr int kFiles = static_cast<int>(SizeReadAhead::kChunk) + 20;
    for (int i = 0; i < kFiles; ++i)
        tree.File("F/f" + std::to_string(i), i);
    tree.Mkdir("F/sub");
    const std::string folder = tree / "F/";
    // Each file's size after the reads ahead: what the walk reads itself.
    constexpr std::int64_t kChanged = 1'000'000;
    const auto sizeAll = [&](std::int64_t plus) {
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(::truncate((folder + "f" + std::to_string(i)).c_str(), i + plus), 0);
    };
    struct Case {
        std::size_t sized; // entries the readers got through
        int readsAhead;
        int reads;
    };
    const std::size_t all = testsupport::EntryNames(folder).size() + 2; // with "." and ".."
    for (const Case c : {Case{0, 1, 1}, Case{5, 1, 1}, Case{SizeReadAhead::kChunk + 9, 1, 1},
                         Case{all, 1, 1}, Case{all, 2, 2}, Case{all, 1, 2}}) {
        for (const int helpers : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << c.sized << " sized, " << c.readsAhead << "/"
                                              << c.reads << " reads, " << helpers << " helpers");
            sizeAll(0);
            platform::HeldFolder held = platform::OpenFolderPath(folder);
            auto tokens = std::make_shared<RunTokens>();
            const auto listing = std::make_shared<AheadListing>();
            ASSERT_TRUE(platform::KeepListing(held.fd.get(), std::atomic<bool>{false}, *listing));
            ASSERT_EQ(listing->entries.size(), all);
            listing->ReadFilesOf(std::make_shared<const platform::Wildcard>("*"), c.readsAhead);
            for (std::size_t i = 0; i < c.sized; ++i)
                ASSERT_TRUE(listing->ReadNext(held.fd.get(), *tokens));
            sizeAll(kChanged);

            std::vector<std::string> expected{"begin " + folder};
            bool first = true;
            for (std::size_t i = 0; i < all; ++i) {
                const platform::KeptEntry& e = listing->entries[i];
                if (platform::IsDotOrEmpty(e.name) || (e.attr & platform::kAttrFolder)) continue;
                if (first) expected[0] += e.name;
                first = false;
                const bool ahead = i < c.sized && c.readsAhead >= c.reads;
                const std::int64_t size = std::stoll(e.name.substr(1)) + (ahead ? 0 : kChanged);
                expected.push_back("file " + folder + e.name + " " + std::to_string(size));
            }
            expected.push_back("end " + folder);

            Examiner examiner;
            examiner.reads = c.reads;
            ChunkPipeline pipeline(helpers, tokens, 64, "*", false, examiner, true);
            pipeline.ListFiles(held.fd, folder, {}, {}, listing, listing);
            pipeline.ExamineAll();
            EXPECT_EQ(examiner.seen, expected);
            EXPECT_FALSE(listing->ReadNext(platform::OpenFolderPath(folder).fd.get(), *tokens));
        }
    }
}

// A folder with no file that matches is begun and ended all the same, its
// status line showing the last entry the walk saw in it before.
TEST(ChunkPipeline, AFolderWithNoMatchShowsTheEntrySeenBefore) {
    TempTree tree;
    tree.File("A/x.txt", 1);
    const std::string a = tree / "A/";
    for (const int helpers : {0, 2}) {
        Examiner examiner;
        ChunkPipeline pipeline(helpers, std::make_shared<RunTokens>(), 64, "*.jpg", false,
                               examiner);
        platform::HeldFolder held = platform::OpenFolderPath(a);
        pipeline.ListFiles(held.fd, a, "Sub", {});
        pipeline.ExamineAll();
        EXPECT_EQ(examiner.seen, (std::vector<std::string>{"begin " + a + "Sub", "end " + a}));
    }
}

// The pipeline holds at most its share of folders in flight and as many
// waiting to be closed, closes every one once they are examined, and leaves
// no helper behind.
TEST(ChunkPipeline, HoldsAtMostItsShareOfFoldersAndClosesThemAll) {
    constexpr std::size_t kHeld = 2;
    TempTree tree;
    const std::vector<std::string> folders = MakeFolders(tree);
    std::thread([] {}).join(); // a sanitizer's own thread, if any, comes now
    for (const int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        const std::size_t threads = EntriesIn("/proc/self/task");
        const std::size_t before = EntriesIn("/proc/self/fd");
        std::size_t most = 0;
        Examiner examiner;
        examiner.onFile = [&] { most = std::max(most, EntriesIn("/proc/self/fd")); };
        {
            ChunkPipeline pipeline(helpers, std::make_shared<RunTokens>(), kHeld, "*", false,
                                   examiner);
            ListAll(pipeline, folders);
            pipeline.LetGoOfFolders();
            EXPECT_EQ(EntriesIn("/proc/self/fd"), before);
        }
        // The folder being listed, those in flight and those to be closed.
        EXPECT_LE(most, before + 1 + 2 * kHeld);
        // No helper left running (see AfterAnAbandonNothingMoreIsExamined).
        EXPECT_LE(EntriesIn("/proc/self/task"), threads);
    }
}

// Once the run is abandoned nothing more is examined: not the rest of the
// chunk in hand, nor any chunk listed before or after; every chunk is still
// retired, its folder closed, and the helpers end.
TEST(ChunkPipeline, AfterAnAbandonNothingMoreIsExamined) {
    TempTree tree;
    const std::vector<std::string> folders = MakeFolders(tree);
    std::thread([] {}).join();
    for (const int helpers : {0, 1, 2}) {
        SCOPED_TRACE(helpers);
        const std::size_t threads = EntriesIn("/proc/self/task");
        const std::size_t before = EntriesIn("/proc/self/fd");
        auto tokens = std::make_shared<RunTokens>();
        Examiner examiner;
        int files = 0;
        examiner.onFile = [&] {
            if (++files == 1) tokens->Abandon();
        };
        {
            ChunkPipeline pipeline(helpers, tokens, 64, "*", false, examiner);
            ListAll(pipeline, folders);
            EXPECT_EQ(files, 1);
        }
        EXPECT_EQ(std::count_if(examiner.seen.begin(), examiner.seen.end(),
                                [](const std::string& e) { return e.rfind("file ", 0) == 0; }),
                  1);
        EXPECT_EQ(EntriesIn("/proc/self/fd"), before);
        // Its helpers are joined as it goes; a detached worker of an earlier
        // test in this process may still be ending meanwhile, never starting.
        EXPECT_LE(EntriesIn("/proc/self/task"), threads);
    }
}

TEST(ChunkPipeline, TheHelperCountAskedFor) {
    EXPECT_EQ(ReadAheadHelpersFor(0), 0);
    EXPECT_EQ(ReadAheadHelpersFor(3), 3);
    // More than the walk's own thread can keep busy are not started.
    EXPECT_EQ(ReadAheadHelpersFor(64), ReadAheadHelpersFor(1000));
    EXPECT_LT(ReadAheadHelpersFor(64), 64);
    // The automatic count, whatever this machine's cores, within that cap.
    EXPECT_GE(ReadAheadHelpersFor(kAutomaticHelpers), 0);
    EXPECT_LE(ReadAheadHelpersFor(kAutomaticHelpers), ReadAheadHelpersFor(64));
}

} // namespace
