// The search engine on its own: the worker and the walk driven with no
// QApplication and no widget, read through the run's action stream alone.
#include "TestSupport.h"
#include "WalkSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/TThread.h"
#include "search/FolderWalk.h"
#include "search/SearchRun.h"
#include "search/SearchShared.h"
#include "search/hilo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::ActionTexts;
using testsupport::FoldersAbove;
using testsupport::RowsAs;
using testsupport::TempTree;
using testsupport::ThreadGate;

// A batch's actions, each row on its own.
std::vector<std::string> Events(const ActionBatch& batch) {
    return ActionTexts(batch, RowsAs::EachRow);
}

constexpr std::chrono::seconds kRunTimeout{20};

// What a window would own: the shared state and the field copies.
struct Window {
    SearchFields fields;
    std::atomic<bool> searchRunning{false};
    std::atomic<bool> sizeFilterOn{false};
    std::atomic<std::int32_t> foundCount{0};
    std::atomic<std::int32_t> busyTick{-1};
    SearchShared shared{searchRunning, sizeFilterOn, foundCount, busyTick, fields};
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

// Everything the run's worker issued, once it has ended.
std::vector<std::string> EventsOfWholeRun(SearchRun& run) {
    EXPECT_TRUE(run.WaitDone(kRunTimeout));
    std::vector<std::string> all;
    // Done means finished: what is left is all there is.
    for (ActionBatch batch = run.Actions().Take(); !batch.Empty(); batch = run.Actions().Take())
        for (std::string& e : Events(batch))
            all.push_back(std::move(e));
    return all;
}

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
        const ActionBatch before = run->Actions().Take();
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
        const auto after = EventsOfWholeRun(*run);
        platform::SetListingHook({});

        const std::vector<std::string> path = FoldersAbove(held, top);
        std::vector<std::string> expectedListings;
        expectedListings.reserve(path.size());
        for (const std::string& folder : path)
            expectedListings.push_back(folder + " files");
        EXPECT_EQ(std::vector<std::string>(listings.begin() + listingsBefore, listings.end()),
                  expectedListings)
            << "held in " << held;
        ASSERT_FALSE(Events(before).empty());
        EXPECT_EQ(Events(before).front(), "clear");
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

} // namespace
