// The search engine on its own: the worker and the walk driven with no
// QApplication and no widget, read through the run's action stream alone.
#include "support/TestSupport.h"
#include "support/WalkSupport.h"
#include "support/FuseMount.h"

#include "platform/system/EntryListing.h"
#include "platform/system/HeldFolder.h"
#include "platform/system/TThread.h"
#include "search/FolderReadAhead.h"
#include "search/HeldPath.h"
#include "search/FolderWalk.h"
#include "search/SearchRun.h"
#include "search/SearchShared.h"
#include "search/SizeReadAhead.h"
#include "search/hilo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ActionTexts;
using testsupport::BlockedFifoWriter;
using testsupport::FoldersAbove;
using testsupport::FuseMount;
using testsupport::RowsAs;
using testsupport::ScarceDescriptors;
using testsupport::TempTree;
using testsupport::ThreadGate;

// A batch's actions, each row on its own; `runFolders` holds the folder
// nodes of the run's earlier batches (see ActionTexts).
std::vector<std::string> Events(const ActionBatch& batch, FolderTree& runFolders) {
    return ActionTexts(batch, RowsAs::EachRow, runFolders);
}

constexpr std::chrono::seconds kRunTimeout{20};

// What a window would own: the shared state and the field copies.
struct Window {
    SearchFields fields;
    std::atomic<bool> searchRunning{false};
    std::atomic<bool> sizeFilterOn{false};
    std::atomic<std::int32_t> foundCount{0};
    std::atomic<std::int32_t> busyTick{-1};
    SearchShared shared{searchRunning, sizeFilterOn, foundCount,
                        busyTick,      fields,       kAutomaticHelpers};
};

// Starts one run's worker over the window's fields, as "Buscar" does.
std::shared_ptr<SearchRun> StartRun(const Window& w) {
    auto run = std::make_shared<SearchRun>();
    const SearchShared& shared = w.shared;
    auto worker = std::make_unique<hilo>(
        run, shared, [&shared](SearchRun& r, std::string dir, const std::string& mask, bool rec) {
            WalkFolder(r, shared, std::move(dir), mask, rec);
        });
    EXPECT_TRUE(platform::TThread::Start(std::move(worker)));
    return run;
}

// Everything the run's worker issued, once it has ended; `runFolders` as
// for Events, when some of its batches were taken before.
std::vector<std::string> EventsOfWholeRun(SearchRun& run, FolderTree* runFolders = nullptr) {
    EXPECT_TRUE(run.WaitDone(kRunTimeout));
    std::vector<std::string> all;
    FolderTree own;
    FolderTree& folders = runFolders ? *runFolders : own;
    // Done means finished: what is left is all there is.
    for (ActionBatch batch = run.Actions().Take(); !batch.Empty(); batch = run.Actions().Take())
        for (std::string& e : Events(batch, folders))
            all.push_back(std::move(e));
    return all;
}

// Sets the listing hook while it exists.
class ScopedListingHook {
public:
    explicit ScopedListingHook(platform::ListingHook hook) {
        platform::SetListingHook(std::move(hook));
    }
    ~ScopedListingHook() { platform::SetListingHook({}); }
    ScopedListingHook(const ScopedListingHook&) = delete;
    ScopedListingHook& operator=(const ScopedListingHook&) = delete;
};

TEST(Engine, RunsWithoutAnyQtApplication) {
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST(Engine, AWholeRunIsOneOrderedStreamFromClearToIdle) {
    TempTree tree;
    tree.File("A/a1", 3);
    tree.File("A/B/b1", 1);
    tree.File("A/B/C/c1", 1000);
    tree.File("A/B/C/c2.skip", 1);
    Window w;
    w.fields.SetFolder(tree / "A");
    w.fields.SetMask("*1");
    w.busyTick.store(57);
    const auto run = StartRun(w);
    const std::string a = tree / "A/";
    const std::string b = tree / "A/B/";
    const std::string c = tree / "A/B/C/";
    // Subfolders first; each folder's status line, then its rows, then the
    // count as it stands after the folder.
    EXPECT_EQ(EventsOfWholeRun(*run), (std::vector<std::string>{
                                          "clear",
                                          "status " + c + "c1",
                                          "row c1 in " + c + " size 1000",
                                          "count 1",
                                          "status " + b + "b1",
                                          "row b1 in " + b + " size 1",
                                          "count 2",
                                          "status " + a + "a1",
                                          "row a1 in " + a + " size 3",
                                          "count 3",
                                          "idle",
                                      }));
    EXPECT_EQ(w.foundCount.load(), 3);
    EXPECT_EQ(w.busyTick.load(), 0) << "the worker starts the gauge again";
    EXPECT_TRUE(w.searchRunning.load()) << "raised by the worker, cleared only by a stop";
}

// Each folder is read once, for its subfolders and its files alike: a file
// made in it while its subfolders are walked is not listed, and one removed
// meanwhile is a row without a size, counted as gone.
TEST(Engine, AFolderIsReadOnceForItsSubfoldersAndItsFiles) {
    TempTree tree;
    tree.File("A/old", 3);
    tree.File("A/B/b1", 1);
    const std::string a = tree / "A/";
    const std::string b = tree / "A/B/";
    for (const int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        tree.File("A/old", 3);
        ::unlink((a + "new").c_str());
        const ScopedListingHook hook([&](const std::string& folder, int attrMask) {
            if (folder != b || attrMask != platform::kListFiles) return;
            tree.File("A/new", 4);
            ::unlink((a + "old").c_str());
        });
        Window w;
        w.shared.readAheadHelpers = helpers;
        w.fields.SetFolder(tree / "A");
        w.fields.SetMask("*");
        const auto run = StartRun(w);
        EXPECT_EQ(EventsOfWholeRun(*run), (std::vector<std::string>{
                                              "clear",
                                              "status " + b + "b1",
                                              "row b1 in " + b + " size 1",
                                              "count 1",
                                              "status " + a + "old",
                                              "row old in " + a,
                                              "count 1",
                                              "idle",
                                          }));
        EXPECT_EQ(run->Report().Skipped(SkippedFile::Gone), 1u);
    }
}

// A folder too large to keep in memory is listed again for its files, as
// it is now: a file made in it meanwhile is listed, one removed is not.
TEST(Engine, AHugeFolderIsListedAgainForItsFiles) {
    TempTree tree;
    for (std::size_t i = 0; i < HeldPath::kKeptEntries; ++i)
        tree.File("A/f" + std::to_string(i));
    tree.File("A/old");
    tree.File("A/B/b1", 1);
    const std::string a = tree / "A/";
    const ScopedListingHook hook([&](const std::string& folder, int attrMask) {
        if (folder != tree / "A/B/" || attrMask != platform::kListFiles) return;
        tree.File("A/new");
        ::unlink((a + "old").c_str());
    });
    Window w;
    w.fields.SetFolder(tree / "A");
    w.fields.SetMask("*");
    const auto run = StartRun(w);
    std::set<std::string> rows;
    for (const std::string& e : EventsOfWholeRun(*run))
        if (e.rfind("row ", 0) == 0) rows.insert(e);
    EXPECT_EQ(rows.size(), HeldPath::kKeptEntries + 2);
    EXPECT_EQ(rows.count("row new in " + a + " size 0"), 1u);
    EXPECT_EQ(rows.count("row old in " + a), 0u);
    EXPECT_EQ(run->Report().Skipped(SkippedFile::Gone), 0u);
}

// A link to a folder is never walked: no status line and no count of its
// own, as if the link were not there; nor is it a row.
TEST(Engine, ALinkToAFolderAddsNothingToTheStream) {
    TempTree tree;
    tree.File("A/a1", 3);
    tree.File("A/real/r1", 1);
    tree.Symlink("real", "A/tofolder");
    tree.Symlink("/", "A/toroot");
    Window w;
    w.fields.SetFolder(tree / "A");
    w.fields.SetMask("*");
    const auto run = StartRun(w);
    const std::string a = tree / "A/";
    const std::string real = tree / "A/real/";
    EXPECT_EQ(EventsOfWholeRun(*run), (std::vector<std::string>{
                                          "clear",
                                          "status " + real + "r1",
                                          "row r1 in " + real + " size 1",
                                          "count 1",
                                          "status " + a + "a1",
                                          "row a1 in " + a + " size 3",
                                          "count 2",
                                          "idle",
                                      }));
}

TEST(Engine, TheFilterListsOnlyFilesLargerThanTheThreshold) {
    TempTree tree;
    for (int size : {999, 1000, 1001})
        tree.File("F/f" + std::to_string(size), size);
    Window w;
    w.fields.SetFolder(tree / "F");
    w.fields.SetMask("*");
    w.fields.SetThreshold("1000");
    w.sizeFilterOn.store(true);
    const auto run = StartRun(w);
    std::vector<std::string> rows;
    for (const std::string& e : EventsOfWholeRun(*run))
        if (e.rfind("row ", 0) == 0) rows.push_back(e);
    EXPECT_EQ(rows, (std::vector<std::string>{"row f1001 in " + tree / "F/" + " size 1001"}));
    EXPECT_EQ(w.foundCount.load(), 1);
}

TEST(Engine, AStopBeforeTheWorkerBeginsLeavesTheFlagDownAndWalksNothing) {
    TempTree tree;
    tree.File("A/B/b1", 1);
    tree.File("A/a1", 1);
    Window w;
    w.fields.SetFolder(tree / "A");
    w.fields.SetMask("*");
    ThreadGate beforeStart;
    hilo::SetStartHook([&] { beforeStart.Wait(); });
    const auto run = StartRun(w);
    ASSERT_TRUE(beforeStart.WaitReached(kRunTimeout));
    run->Stop();
    beforeStart.Release();
    const auto events = EventsOfWholeRun(*run);
    hilo::SetStartHook({});
    EXPECT_EQ(events, (std::vector<std::string>{"clear", "count 0", "idle"}));
    EXPECT_FALSE(w.searchRunning.load());
}

// Stop and Abandon, each while the walk is inside the files of the first
// folder it lists files of. Every folder has two subfolders or none, so in
// whatever order the file system lists them, a folder is still to come.
// A stopped run finishes the listings on its path and shows them; an
// abandoned one shows nothing more. Neither enters another folder.
TEST(Engine, StopFinishesThePathAndAbandonDropsEverythingAfterIt) {
    TempTree tree;
    // Each folder holds one file named after it.
    for (const char* f : {"A/a1", "A/B/b1", "A/B/C/c1", "A/B/D/d1", "A/E/e1"})
        tree.File(f, 1);
    const std::string top = tree / "A/";
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "Abandon" : "Stop");
        ThreadGate inFirst;
        std::mutex mutex;
        std::string held;                  // the folder the walk is held in
        std::vector<std::string> listings; // every listing started: folder and kind
        platform::SetListingHook([&](const std::string& folder, int attrMask) {
            bool hold = false;
            {
                std::lock_guard lock(mutex);
                listings.push_back(folder + (attrMask == platform::kListFiles ? " files" : " all"));
                if (attrMask == platform::kListFiles && held.empty()) {
                    held = folder;
                    hold = true;
                }
            }
            if (hold) inFirst.Wait();
        });
        Window w;
        w.fields.SetFolder(tree / "A");
        w.fields.SetMask("*");
        const auto run = StartRun(w);
        ASSERT_TRUE(inFirst.WaitReached(kRunTimeout));
        FolderTree runFolders;
        const std::vector<std::string> before = Events(run->Actions().Take(), runFolders);
        std::size_t listingsBefore = 0;
        {
            std::lock_guard lock(mutex);
            listingsBefore = listings.size();
        }
        const std::int32_t countBefore = w.foundCount.load();
        if (abandon) {
            run->Abandon();
        } else {
            w.searchRunning.store(false); // what "Detener busqueda" does besides
            run->Stop();
        }
        inFirst.Release();
        const auto after = EventsOfWholeRun(*run, &runFolders);
        platform::SetListingHook({});

        const std::vector<std::string> path = FoldersAbove(held, top);
        std::vector<std::string> expectedListings;
        expectedListings.reserve(path.size());
        for (const std::string& folder : path)
            expectedListings.push_back(folder + " files");
        EXPECT_EQ(std::vector<std::string>(listings.begin() + listingsBefore, listings.end()),
                  expectedListings)
            << "held in " << held;
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before.front(), "clear");
        if (abandon) {
            EXPECT_TRUE(after.empty()) << testing::PrintToString(after);
            EXPECT_EQ(w.foundCount.load(), countBefore);
            continue;
        }
        // The held folder's file, then one file of each folder on the way up.
        std::vector<std::string> folders{held};
        folders.insert(folders.end(), path.begin(), path.end());
        std::vector<std::string> expectedRows;
        for (const std::string& folder : folders) {
            const char letter = folder[folder.rfind('/', folder.size() - 2) + 1];
            expectedRows.push_back("row " + std::string(1, static_cast<char>(letter - 'A' + 'a')) +
                                   "1");
        }
        std::vector<std::string> rows;
        for (const std::string& e : after)
            if (e.rfind("row ", 0) == 0) rows.push_back(e.substr(0, e.find(" in ")));
        EXPECT_EQ(rows, expectedRows);
        EXPECT_EQ(after.back(), "idle");
        EXPECT_EQ(w.foundCount.load(), countBefore + static_cast<std::int32_t>(rows.size()));
    }
}

// The helper counts the read-ahead is tried with: none (every size read by
// the walk), one, and more helpers than this machine may have cores.
constexpr int kHelperCounts[] = {0, 1, 2, 4};

// The read-ahead changes who reads the sizes, never what the window is told:
// the same actions in the same order, whatever the helper count, over many
// small folders, empty ones, a deep chain, a folder of several chunks,
// special files and links, a folder that cannot be listed and a file that
// cannot be read; with the filter off and on.
TEST(Engine, TheReadAheadIssuesExactlyTheStreamOfAWalkWithoutIt) {
    TempTree tree;
    for (int f = 0; f < 80; ++f)
        for (int i = 0; i < f % 7; ++i)
            tree.File("T/s" + std::to_string(f / 10) + "/d" + std::to_string(f) + "/f" +
                          std::to_string(i),
                      f * 37 + i * 101);
    tree.Mkdir("T/empty/inner/innermost");
    tree.Chain("T/chain", 150, "d", "f");
    const int bigFiles = 2 * static_cast<int>(SizeReadAhead::kChunk) + 5;
    tree.ManyFiles("T/big", bigFiles, "b");
    tree.File("T/big/sized", 5000);
    tree.Fifo("T/special/fifo");
    const BlockedFifoWriter writer(tree / "T/special/fifo");
    tree.Socket("T/special/socket");
    tree.DeadDevice("T/special/device"); // only as root
    tree.Symlink("../s0/d1/f0", "T/special/link");
    tree.Symlink("fifo", "T/special/tofifo");
    tree.Symlink("nowhere", "T/special/dangling");
    tree.Symlink("../s1", "T/special/tofolder");
    tree.File("T/closed/inside", 10);
    tree.Chmod("T/closed", 0);
    tree.File("T/unreadable", 300, 0);

    struct Case {
        const char* mask;
        bool filter;
    };
    for (const Case c : {Case{"*", false}, Case{"*", true}, Case{"b*", false}}) {
        SCOPED_TRACE(std::string(c.mask) + (c.filter ? " larger than 100" : ""));
        std::vector<std::string> without;
        for (const int helpers : kHelperCounts) {
            SCOPED_TRACE(helpers);
            // Root lists any folder and reads any file.
            const testsupport::ScopedUnprivilegedFiles asNobody;
            Window w;
            w.shared.readAheadHelpers = helpers;
            w.fields.SetFolder(tree / "T");
            w.fields.SetMask(c.mask);
            w.fields.SetThreshold("100");
            w.sizeFilterOn.store(c.filter);
            const auto run = StartRun(w);
            const std::vector<std::string> events = EventsOfWholeRun(*run);
            if (helpers == 0) {
                without = events;
                // Not a trivial stream: the big folder alone has thousands of rows.
                EXPECT_GT(events.size(), static_cast<std::size_t>(c.filter ? 200 : bigFiles));
            } else {
                EXPECT_EQ(events, without);
            }
        }
    }
    EXPECT_TRUE(writer.Blocked()) << "a FIFO was opened";
}

// On a share whose every call waits for its server, the automatic walk
// lists folders ahead of itself, several at once, and reads the sizes of
// several folders at once, and still issues exactly the stream of a walk
// that reads every folder and size itself. Each listing read ahead, and
// each folder's size reads, is held until a second of its kind is in
// flight beside it (or a long while), so the counts seen say whether they
// overlap, not how fast.
TEST(Engine, OnAShareWhoseCallsWaitFoldersAreListedAheadSeveralAtOnce) {
    TempTree tree;
    for (int s = 0; s < 6; ++s)
        for (int d = 0; d < 3; ++d)
            for (int f = 0; f < 3; ++f)
                tree.File("T/s" + std::to_string(s) + "/d" + std::to_string(d) + "/f" +
                              std::to_string(f),
                          s * 10 + d + f * 100);
    tree.File("T/top", 7);
    FuseMount::Options slow;
    slow.delayMicroseconds = 2000;
    FuseMount mount(tree.Path(), slow);
    SKIP_WITHOUT_MOUNT(mount);
    std::vector<std::string> without;
    for (const int helpers : {0, kAutomaticHelpers}) {
        SCOPED_TRACE(helpers);
        // Each listing, and each folder's size reads, held at their start
        // until another of the same kind is in flight beside it.
        std::mutex mutex;
        std::condition_variable changed;
        int inFlight[2] = {0, 0};
        int most[2] = {0, 0};
        SetListAheadHook([&](const std::string&, bool sizes) {
            std::unique_lock lock(mutex);
            most[sizes] = std::max(most[sizes], ++inFlight[sizes]);
            changed.notify_all();
            changed.wait_for(lock, kRunTimeout / 4, [&] { return most[sizes] > 1; });
            --inFlight[sizes];
        });
        Window w;
        w.shared.readAheadHelpers = helpers;
        w.fields.SetFolder(mount.Path() + "/T");
        w.fields.SetMask("*");
        const auto run = StartRun(w);
        const std::vector<std::string> events = EventsOfWholeRun(*run);
        SetListAheadHook({});
        if (helpers == 0) {
            without = events;
            EXPECT_EQ(most[0] + most[1], 0) << "without helpers nothing is read ahead";
            EXPECT_GT(events.size(), 55u) << "a row for each file at least";
        } else {
            EXPECT_GT(most[0], 1) << "listings in flight at once";
            EXPECT_GT(most[1], 1) << "folders whose sizes were read at once";
            EXPECT_EQ(events, without);
        }
    }
}

// The names of a folder's files in the order the walk lists them.
std::vector<std::string> FilesInListingOrder(const std::string& folder) {
    std::vector<std::string> names;
    platform::HeldFolder held;
    platform::EntryRecord rec;
    for (bool found = testsupport::StartListingAt(held, folder, "*", platform::kListFiles, rec);
         found; found = platform::NextEntry(rec))
        names.push_back(rec.name);
    platform::EndListing(rec);
    return names;
}

// What a search passed over is counted in its run's report, by kind, with
// the size filter on or off and whatever the helper count: a folder that
// cannot be opened, a file whose size cannot be read (one the user may not
// read, a link that leads nowhere), and a file gone between the listing and
// its size read. Without helpers the walk reads the sizes a few files at a
// time as it examines them, so files removed at the first row of their
// folder, beyond the first take, are gone when it reads them.
TEST(Engine, TheReportCountsWhatTheWalkPassedOver) {
    constexpr std::size_t kTake = SizeReadAhead::kTakeAlone;
    constexpr std::size_t kFiles = 2 * kTake;
    TempTree tree;
    for (std::size_t i = 0; i < kFiles; ++i)
        tree.File("T/W/f" + std::to_string(i), 10);
    tree.Chmod("T/W", 0777); // the walk removes files there as nobody
    const std::vector<std::string> order = FilesInListingOrder(tree / "T/W");
    ASSERT_EQ(order.size(), kFiles);
    const std::vector<std::string> removed{order[kTake + 1], order[kTake + 2]};
    tree.Symlink("nowhere", "T/dangling");
    tree.File("T/locked", 5, 0);
    tree.File("T/closed/inside", 1);
    tree.Chmod("T/closed", 0);
    tree.File("T/ok", 7);
    for (const bool filter : {false, true}) {
        for (const int helpers : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << helpers << " helpers, filter " << filter);
            for (const std::string& name : removed)
                tree.File("T/W/" + name, 10);
            const bool remove = helpers == 0;
            std::atomic<bool> done{false};
            SetCompletedRowHook([&](const std::string& name) {
                if (!remove || name[0] != 'f' || done.exchange(true)) return;
                for (const std::string& gone : removed)
                    ::unlink((tree / "T/W/" + gone).c_str());
            });
            // Root reads any file and opens any folder.
            const testsupport::ScopedUnprivilegedFiles asNobody;
            Window w;
            w.shared.readAheadHelpers = helpers;
            w.fields.SetFolder(tree / "T");
            w.fields.SetMask("*");
            w.fields.SetThreshold("1");
            w.sizeFilterOn.store(filter);
            const auto run = StartRun(w);
            EventsOfWholeRun(*run);
            SetCompletedRowHook({});
            const WalkReport& report = run->Report();
            EXPECT_EQ(report.Count(WalkProblem::Kind::FolderNotOpened), 1u);
            EXPECT_EQ(report.Count(WalkProblem::Kind::FolderLoop), 0u);
            EXPECT_EQ(report.Skipped(SkippedFile::NoSize), 2u);
            EXPECT_EQ(report.Skipped(SkippedFile::Gone), remove ? 2u : 0u);
            EXPECT_EQ(w.foundCount.load(),
                      static_cast<std::int32_t>(kFiles + 1) - (remove ? 2 : 0));
        }
    }
}

// This process's threads, or its open descriptors.
std::size_t EntriesIn(const char* folder) {
    return testsupport::EntryNames(folder).size();
}

// A stop or an abandon while helpers are reading a large folder's sizes:
// the run ends (an abandoned one at once, a stopped one once it has listed
// the files on its path, all of them shown), and it leaves no descriptor
// and no thread behind.
TEST(Engine, AStopOrAbandonWithHelpersMidFolderEndsAndLeavesNothingBehind) {
    constexpr int kFiles = 20000;
    TempTree tree;
    tree.ManyFiles("A/big", kFiles, "f");
    tree.File("A/sub/s1", 1);
    tree.File("A/a1", 1);
    // A sanitizer's runtime may start a thread of its own along with the
    // process's first one: let that happen before threads are counted.
    std::thread([] {}).join();
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "Abandon" : "Stop");
        const std::size_t threadsBefore = EntriesIn("/proc/self/task");
        const std::size_t descriptorsBefore = EntriesIn("/proc/self/fd");
        ThreadGate atFirstRow;
        std::atomic<bool> held{false};
        std::atomic<int> rowsAfterHeld{0};
        SetCompletedRowHook([&](const std::string& name) {
            if (name[0] == 'f' && !held.exchange(true)) {
                atFirstRow.Wait();
            } else if (held.load()) {
                ++rowsAfterHeld;
            }
        });
        Window w;
        w.shared.readAheadHelpers = 2;
        w.fields.SetFolder(tree / "A");
        w.fields.SetMask("*");
        const auto run = StartRun(w);
        ASSERT_TRUE(atFirstRow.WaitReached(kRunTimeout));
        if (abandon) {
            run->Abandon();
        } else {
            w.searchRunning.store(false);
            run->Stop();
        }
        atFirstRow.Release();
        const auto events = EventsOfWholeRun(*run);
        SetCompletedRowHook({});
        std::vector<std::string> rows;
        for (const std::string& e : events)
            if (e.rfind("row ", 0) == 0) rows.push_back(e.substr(0, e.find(" in ")));
        const auto inBig = std::count_if(rows.begin(), rows.end(),
                                         [](const std::string& r) { return r[4] == 'f'; });
        if (abandon) {
            // Nothing of an abandoned run reaches the window, not even what
            // it issued before.
            EXPECT_TRUE(events.empty()) << testing::PrintToString(events);
            // Nor is any more of its chunk read and examined.
            EXPECT_EQ(rowsAfterHeld.load(), 0);
        } else {
            // The whole big folder, then the start folder's own file; a
            // subfolder listed after the big one is never entered.
            EXPECT_EQ(inBig, kFiles);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.back(), "row a1");
            EXPECT_EQ(events.back(), "idle");
            EXPECT_EQ(w.foundCount.load(), static_cast<std::int32_t>(rows.size()));
        }
        // The helpers are joined before the run is done; the worker's own
        // thread ends just after.
        EXPECT_EQ(EntriesIn("/proc/self/fd"), descriptorsBefore);
        // (A detached worker of an earlier test in this process may still
        // be ending, so fewer threads than before is fine; more is not.)
        for (int i = 0; i < 500 && EntriesIn("/proc/self/task") > threadsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LE(EntriesIn("/proc/self/task"), threadsBefore);
    }
}

// Once a run is abandoned its helpers read nothing more: a chunk published
// then is left as it was given, not one of its sizes read.
TEST(Engine, HelpersOfAnAbandonedRunReadNothingMore) {
    TempTree tree;
    const std::string folder = tree.ManyFiles("A", static_cast<int>(SizeReadAhead::kChunk), "f");
    const platform::UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    auto tokens = std::make_shared<RunTokens>();
    SizeReadAhead ahead(2, tokens);
    ASSERT_GT(ahead.Helpers(), 0u);
    tokens->Abandon();
    for (std::size_t i = 0; i < SizeReadAhead::kChunk; ++i)
        ahead.NameSlot(i) = "f" + std::to_string(i);
    ahead.Publish(fd.get(), SizeReadAhead::kChunk, 1);
    // Helpers that did read would have read the whole chunk long before.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t read = 0;
    for (std::size_t i = 0; i < SizeReadAhead::kChunk; ++i)
        if (ahead.OldestFile(i).ready.load()) ++read;
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(ahead.OldestRead());
    platform::DescriptorBatch closing;
    ahead.RetireOldest({}, closing);
}

// A helper in the middle of a chunk when the run is abandoned finishes the
// few files it has in hand and reads nothing more of it. It is held inside
// the read of the chunk's first file, on a mount that does not answer, while
// the run is abandoned.
TEST(Engine, AHelperMidChunkReadsOnlyWhatItHasInHandOnceAbandoned) {
    TempTree tree;
    tree.ManyFiles("A", static_cast<int>(SizeReadAhead::kChunk), "f");
    FuseMount mount(tree.Path(), {.hangPattern = "f0"});
    SKIP_WITHOUT_MOUNT(mount);
    const platform::UniqueFd fd(
        ::open((mount.Path() + "/A").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    auto tokens = std::make_shared<RunTokens>();
    // However the test ends, the helpers are let go before they are joined.
    const struct Release {
        FuseMount& mount;
        ~Release() { mount.Release(); }
    } release{mount};
    SizeReadAhead ahead(2, tokens);
    ASSERT_GT(ahead.Helpers(), 0u);
    for (std::size_t i = 0; i < SizeReadAhead::kChunk; ++i)
        ahead.NameSlot(i) = "f" + std::to_string(i);
    ahead.Publish(fd.get(), SizeReadAhead::kChunk, 1);
    ASSERT_TRUE(mount.WaitUntilHeld(1));
    tokens->Abandon();
    ASSERT_TRUE(mount.Release());
    // Helpers that went on would have read the whole chunk long before.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t read = 0;
    for (std::size_t i = 0; i < SizeReadAhead::kChunk; ++i)
        if (ahead.OldestFile(i).ready.load()) ++read;
    EXPECT_LE(read, ahead.Helpers() * SizeReadAhead::kTake);
    platform::DescriptorBatch closing;
    ahead.RetireOldest({}, closing);
}

} // namespace

namespace {

// The processor time a live thread has used so far.
std::chrono::nanoseconds CpuTimeOf(pthread_t thread) {
    clockid_t clock{};
    timespec used{};
    if (::pthread_getcpuclockid(thread, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
        return std::chrono::nanoseconds::max();
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Takes the run's actions as they come, into `taken`, until one of them is
// `wanted`; false if it does not come in time. `folders` as for Events.
bool TakeUntil(SearchRun& run, const std::string& wanted, std::vector<std::string>& taken,
               FolderTree& folders) {
    const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (std::string& e : Events(run.Actions().Take(), folders)) {
            taken.push_back(std::move(e));
            if (taken.back() == wanted) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits a while for this process's threads, or its descriptors, to come
// back to `count`: a helper let go by the kernel ends on its own.
std::size_t SettlesAt(const char* folder, std::size_t count) {
    for (int i = 0; i < 500 && EntriesIn(folder) != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return EntriesIn(folder);
}

// A read-ahead helper stuck in the size read of a file on a dead mount (its
// server no longer answers): the walk that waits for that file sleeps, and
// a stop or an abandon ends the walk while the mount still hangs. A stopped
// walk shows the file without a size, as one it cannot read, and lists the
// rest of its path; an abandoned one shows nothing more. Once the mount
// answers again the helper ends, and nothing is left open.
TEST(Engine, AWalkWaitingForAReadStuckInADeadMountSleepsAndEndsWhenStopped) {
    // Waiting by spinning, or by yielding the core, uses hundreds of
    // milliseconds of every second; a sleeping thread next to none.
    constexpr auto kWatched = std::chrono::seconds(1);
    constexpr auto kMostWhileWaiting = std::chrono::milliseconds(100);
    std::thread([] {}).join(); // a sanitizer's own thread, if any, comes now
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "Abandon" : "Stop");
        TempTree tree;
        tree.File("A/H/cuelga", 10);
        tree.File("A/a1", 1);
        FuseMount mount(tree.Path(), {.hangPattern = "cuelga"});
        SKIP_WITHOUT_MOUNT(mount);
        const std::size_t threadsBefore = EntriesIn("/proc/self/task");
        const std::size_t descriptorsBefore = EntriesIn("/proc/self/fd");
        const std::string a = mount.Path() + "/A/";
        const std::string h = a + "H/";
        // The walk is held as it begins A's files, H's having gone to the
        // helper, until the helper is inside the read of "cuelga": so the
        // walk never asks for that file itself.
        ThreadGate atA;
        pthread_t walker{};
        const ScopedListingHook hook([&](const std::string& folder, int attrMask) {
            if (folder != a || attrMask != platform::kListFiles) return;
            walker = ::pthread_self();
            atA.Wait();
        });
        Window w;
        w.shared.readAheadHelpers = 1;
        w.fields.SetFolder(mount.Path() + "/A");
        w.fields.SetMask("*");
        const auto run = StartRun(w);
        // However the test ends, the walk is let go before the window is.
        const struct EndRun {
            SearchRun& run;
            FuseMount& mount;
            ~EndRun() {
                run.Abandon();
                mount.Release();
                run.WaitDone(kRunTimeout);
            }
        } endRun{*run, mount};
        ASSERT_TRUE(atA.WaitReached(kRunTimeout));
        ASSERT_TRUE(mount.WaitUntilHeld(1));
        atA.Release();
        // H's status line comes just before the walk waits for its file.
        std::vector<std::string> before;
        FolderTree runFolders;
        ASSERT_TRUE(TakeUntil(*run, "status " + h + "cuelga", before, runFolders));
        const auto used = CpuTimeOf(walker);
        std::this_thread::sleep_for(kWatched);
        EXPECT_LT(CpuTimeOf(walker) - used, kMostWhileWaiting);
        EXPECT_FALSE(run->Done());

        if (abandon) {
            run->Abandon();
        } else {
            w.searchRunning.store(false);
            run->Stop();
        }
        // Ends with the mount still hanging (released only below).
        ASSERT_TRUE(run->WaitDone(kRunTimeout)) << "the walk still waits for the dead mount";
        const std::vector<std::string> after = EventsOfWholeRun(*run, &runFolders);
        if (abandon) {
            EXPECT_TRUE(after.empty()) << testing::PrintToString(after);
        } else {
            EXPECT_EQ(after, (std::vector<std::string>{
                                 "row cuelga in " + h, "count 0", "status " + a + "a1",
                                 "row a1 in " + a + " size 1", "count 1", "idle"}));
            EXPECT_EQ(w.foundCount.load(), 1);
        }

        ASSERT_TRUE(mount.Release());
        EXPECT_EQ(SettlesAt("/proc/self/task", threadsBefore), threadsBefore);
        EXPECT_EQ(SettlesAt("/proc/self/fd", descriptorsBefore), descriptorsBefore);
    }
}

// What a whole run of `folder` for every file issued, and what it could not do.
struct WholeRun {
    std::vector<std::string> events;
    std::vector<WalkProblem> problems;
};

WholeRun WalkWhole(const std::string& folder, int helpers = kAutomaticHelpers) {
    Window w;
    w.shared.readAheadHelpers = helpers;
    w.fields.SetFolder(folder);
    w.fields.SetMask("*");
    const auto run = StartRun(w);
    WholeRun whole;
    whole.events = EventsOfWholeRun(*run);
    whole.problems = run->Report().Kept();
    return whole;
}

// A process short of descriptors (a low limit, or most of them taken by
// the rest of the program): the walk lets go of the folders it holds and can
// open again, and lists every file as with descriptors to spare. Where even
// that leaves it none, the folder it cannot open is told, with the reason,
// and the walk goes on with the rest.
TEST(Engine, AWalkShortOfDescriptorsLetsGoOfItsOwnAndMissesNothing) {
    if (testsupport::kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizer needs free descriptors";
    TempTree tree;
    tree.Chain("T/chain", 40, "d", "f");
    for (int i = 0; i < 40; ++i)
        tree.File("T/wide/s" + std::to_string(i) + "/f", i);
    tree.File("T/t1", 1);
    for (const int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        const WholeRun spare = WalkWhole(tree / "T", helpers);
        ASSERT_TRUE(spare.problems.empty());
        // The start folder, the folder in hand and the one it opens, and one
        // for the mount table the worker reads first.
        constexpr int kFewest = 4;
        WholeRun scarce;
        {
            const ScarceDescriptors table(kFewest);
            scarce = WalkWhole(tree / "T", helpers);
        }
        EXPECT_EQ(scarce.events, spare.events);
        EXPECT_EQ(scarce.problems.size(), 0u);
    }

    TempTree small;
    small.File("S/a1", 1);
    small.File("S/Sub/s1", 1);
    const std::string top = small / "S/";
    WholeRun none;
    {
        const ScarceDescriptors table(1); // the start folder, and nothing more
        none = WalkWhole(small / "S");
    }
    EXPECT_EQ(none.events, (std::vector<std::string>{
                               "clear", "status " + top + "Sub/", "count 0", "status " + top + "a1",
                               "row a1 in " + top + " size 1", "count 1", "idle"}));
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_EQ(none.problems[0].kind, WalkProblem::Kind::FolderNotOpened);
    EXPECT_EQ(none.problems[0].folder, top + "Sub/");
    EXPECT_EQ(none.problems[0].error, EMFILE);
}

// A file system that shows links as what they point at (as sshfs does with
// follow_symlinks) makes a folder that holds its own parent, and one that
// holds itself: the walk never enters a folder already on its path, tells
// which folder it is, and lists every file once.
TEST(Engine, AFolderAlreadyOnThePathIsNeverEnteredAgain) {
    // Far more than this tree's listings: the walk would go round for ever.
    constexpr int kMostListings = 1000;
    TempTree tree;
    tree.File("L/a1", 1);
    tree.File("L/B/b1", 2);
    tree.Symlink("..", "L/B/up");
    tree.Symlink(".", "L/self");
    FuseMount mount(tree / "L", {.hangPattern = {}, .followLinks = true});
    SKIP_WITHOUT_MOUNT(mount);
    for (const int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        std::atomic<int> listings{0};
        std::shared_ptr<SearchRun> running;
        const ScopedListingHook hook([&](const std::string&, int) {
            if (++listings > kMostListings) running->Abandon();
        });
        Window w;
        w.shared.readAheadHelpers = helpers;
        w.fields.SetFolder(mount.Path());
        w.fields.SetMask("*");
        running = StartRun(w);
        std::vector<std::string> rows;
        for (const std::string& e : EventsOfWholeRun(*running))
            if (e.rfind("row ", 0) == 0) rows.push_back(e);
        const std::string top = mount.Path() + "/";
        EXPECT_EQ(rows, (std::vector<std::string>{"row b1 in " + top + "B/ size 2",
                                                  "row a1 in " + top + " size 1"}));
        std::vector<std::string> told;
        for (const WalkProblem& p : running->Report().Kept())
            told.push_back((p.kind == WalkProblem::Kind::FolderLoop ? "loop " : "not opened ") +
                           p.folder + " is " + p.sameAs);
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, (std::vector<std::string>{"loop " + top + "B/up/ is " + top,
                                                  "loop " + top + "self/ is " + top}));
    }
}

} // namespace
