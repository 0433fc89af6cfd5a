// The stream from a search worker to the window, under every interleaving of
// the worker's calls with the window's Take() and Discard().
#include "support/WalkSupport.h"

#include "search/ActionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// One worker's worth of rows, all in one folder: after the first row of a
// batch, each row reuses the folder text the batch already holds.
void PublishRows(ActionQueue& queue, std::atomic<std::int32_t>& found, int rows) {
    const std::string folder = "/a/folder/that/is/long/enough/to/live/on/the/heap/";
    for (int i = 0; i < rows; ++i) {
        queue.AppendRow("file.txt");
        queue.SetFolderCell(folder);
        queue.SetSizeCell(i);
        queue.CountRow(found);
        queue.ScrollToLastRow();
        if (i % 16 == 0) queue.SetCountText(i);
    }
    queue.Finish();
}

std::size_t RowsIn(const ActionBatch& batch) {
    return batch.rows.size();
}

TEST(ActionQueue, ADiscardRacingTheWorkerDropsEverythingAndNeverCrashes) {
    // Each round discards a queue while its worker is publishing, at a
    // different moment; a discard that lands between the worker's look at
    // the flag and its append used to leave a half-reset batch behind.
    constexpr int kRounds = 1000;
    constexpr int kRowsPerRound = 2000;
    for (int round = 0; round < kRounds; ++round) {
        ActionQueue queue;
        std::atomic<std::int32_t> found{0};
        std::thread worker([&] { PublishRows(queue, found, kRowsPerRound); });
        // Let rows flow, taking batches as the window does, then discard.
        std::size_t taken = 0;
        while (taken == 0) {
            std::this_thread::yield(); // the worker may not have a core yet
            taken += RowsIn(queue.Take());
        }
        const int spin = round % 64;
        for (int i = 0; i < spin; ++i)
            taken += RowsIn(queue.Take());
        queue.Discard();
        const std::int32_t countAtDiscard = found.load();
        worker.join();

        ASSERT_TRUE(queue.Take().Empty()) << "round " << round;
        // Counted rows are exactly the rows handed over before the discard:
        // those taken, and those the discard threw away with the batch.
        ASSERT_GE(static_cast<std::size_t>(countAtDiscard), taken) << "round " << round;
        ASSERT_EQ(found.load(), countAtDiscard)
            << "round " << round << ": a row was counted after the discard";
    }
}

TEST(ActionQueue, TakeRacingTheWorkerLosesNoRowAndCountsEachOnce) {
    constexpr int kRows = 200000;
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    std::thread worker([&] { PublishRows(queue, found, kRows); });
    std::size_t taken = 0;
    std::int32_t lastSize = -1;
    bool inOrder = true;
    bool foldersRight = true;
    while (!queue.Drained()) {
        const ActionBatch batch = queue.Take();
        for (const ResultRow& row : batch.rows) {
            inOrder = inOrder && row.size == lastSize + 1;
            lastSize = row.size;
            foldersRight = foldersRight && row.folder < batch.folders.size();
        }
        taken += RowsIn(batch);
    }
    worker.join();
    taken += RowsIn(queue.Take());
    EXPECT_EQ(taken, static_cast<std::size_t>(kRows));
    EXPECT_EQ(found.load(), kRows);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(foldersRight);
}

TEST(ActionQueue, ARowIsCountedWhenHandedOverAndNeverAfterADiscard) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    queue.AppendRow("a");
    queue.SetFolderCell("/f/");
    queue.SetSizeCell(1);
    queue.CountRow(found);
    EXPECT_EQ(found.load(), 0) << "counted before the window can have it";
    queue.ScrollToLastRow();
    EXPECT_EQ(found.load(), 1);

    // A row without a size is never counted, but still handed over.
    queue.AppendRow("b");
    queue.SetFolderCell("/f/");
    queue.SetCountText(1);
    EXPECT_EQ(found.load(), 1);
    const ActionBatch batch = queue.Take();
    ASSERT_EQ(batch.rows.size(), 2u);
    EXPECT_FALSE(batch.rows[1].flags & ResultRow::kHasSize);

    // Completed, then discarded before it was handed over: not counted.
    queue.AppendRow("c");
    queue.SetFolderCell("/f/");
    queue.SetSizeCell(1);
    queue.CountRow(found);
    queue.Discard();
    found.store(0); // what a new "Buscar" does after the discard
    queue.ScrollToLastRow();
    queue.AppendRow("d");
    queue.SetSizeCell(1);
    queue.CountRow(found);
    queue.Finish();
    EXPECT_EQ(found.load(), 0);
    EXPECT_TRUE(queue.Take().Empty());
    EXPECT_TRUE(queue.Drained());
}

// A batch's actions, rows as ranges.
std::vector<std::string> Kinds(const ActionBatch& batch) {
    return testsupport::ActionTexts(batch, testsupport::RowsAs::Ranges);
}

// A complete row, as the walk issues it.
void Row(ActionQueue& queue, std::atomic<std::int32_t>& found, const std::string& name,
         const std::string& folder) {
    queue.AppendRow(name);
    queue.SetFolderCell(folder);
    queue.SetSizeCell(static_cast<std::int32_t>(name.size()));
    queue.CountRow(found);
    queue.ScrollToLastRow();
}

TEST(ActionQueue, RowsArriveWholeInOrderAndNeighboursShareOneAction) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    queue.ClearList();
    // A row is handed over only once it is complete: not while its cells
    // may still be set.
    queue.AppendRow("a");
    queue.SetFolderCell("/f/");
    EXPECT_EQ(Kinds(queue.Take()), (std::vector<std::string>{"clear"}));
    queue.SetSizeCell(7);
    queue.CountRow(found);
    queue.ScrollToLastRow();
    Row(queue, found, "bb", "/f/");
    queue.SetStatusText("/f/x");
    Row(queue, found, "ccc", "/f/");
    queue.SetCountText(3);
    queue.IdleStep();
    const ActionBatch batch = queue.Take();
    // Rows next to each other are one action; the status line between
    // them keeps its place.
    EXPECT_EQ(Kinds(batch),
              (std::vector<std::string>{"rows 0-2", "status /f/x", "rows 2-3", "count 3", "idle"}));
    ASSERT_EQ(batch.rows.size(), 3u);
    EXPECT_EQ(batch.rows[0].NameBytes(), "a");
    EXPECT_EQ(batch.rows[0].size, 7);
    EXPECT_EQ(batch.rows[1].NameBytes(), "bb");
    EXPECT_EQ(batch.rows[2].NameBytes(), "ccc");
    for (const ResultRow& row : batch.rows)
        EXPECT_EQ(row.flags, ResultRow::kHasFolder | ResultRow::kHasSize);
    EXPECT_TRUE(batch.scrollToLast);
    EXPECT_FALSE(batch.Clears()) << "the clear went with the first batch";
    EXPECT_EQ(found.load(), 3);
}

TEST(ActionQueue, EachFolderEntryCarriesWhichFolderItWas) {
    // The same text for another folder (replaced under the walk) is another
    // entry: the rows' actions check they reach the folder the walk listed.
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    const platform::FolderOrigin first{{1, 10}, {1, 2}, 3};
    const platform::FolderOrigin second{{1, 11}, {1, 2}, 3};
    struct Step {
        const char* name;
        const char* folder;
        const platform::FolderOrigin* origin;
    };
    for (const Step& step : {Step{"x", "/t/a/", &first}, Step{"y", "/t/a/", &first},
                             Step{"z", "/t/a/", &second}, Step{"w", "/t/b/", &second}}) {
        queue.AppendRow(step.name);
        queue.SetFolderCell(step.folder, *step.origin);
        queue.SetSizeCell(1);
        queue.CountRow(found);
        queue.ScrollToLastRow();
    }
    const ActionBatch batch = queue.Take();
    FolderTree folders;
    EXPECT_EQ(testsupport::FolderCellTexts(batch, folders),
              (std::vector<std::string>{"/t/a/", "/t/a/", "/t/b/"}));
    EXPECT_EQ(batch.origins, (std::vector<platform::FolderOrigin>{first, second, second}));
    std::vector<std::uint32_t> folderOf;
    for (const ResultRow& row : batch.rows)
        folderOf.push_back(row.folder);
    EXPECT_EQ(folderOf, (std::vector<std::uint32_t>{0, 0, 1, 2}));
}

TEST(ActionQueue, AFolderIsStoredOncePerRunOfRowsAndAgainInTheNextBatch) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    const std::string a = "/a/folder/long/enough/not/to/fit/in/a/small/string/";
    const std::string b = "/b/";
    for (const std::string* folder : {&a, &a, &b, &a})
        Row(queue, found, "x", *folder);
    queue.SetCountText(4);
    ActionBatch first = queue.Take();
    FolderTree folders;
    EXPECT_EQ(testsupport::FolderCellTexts(first, folders), (std::vector<std::string>{a, b, a}));
    std::vector<std::uint32_t> folderOf;
    for (const ResultRow& row : first.rows)
        folderOf.push_back(row.folder);
    EXPECT_EQ(folderOf, (std::vector<std::uint32_t>{0, 0, 1, 2}));

    // A batch owns its folder table: the next one stores the folder again,
    // though the worker is still in it.
    Row(queue, found, "y", a);
    Row(queue, found, "z", a);
    queue.SetCountText(6);
    const ActionBatch second = queue.Take();
    ASSERT_EQ(testsupport::FolderCellTexts(second, folders), (std::vector<std::string>{a}));
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_EQ(second.rows[0].folder, 0u);
    EXPECT_EQ(second.rows[1].folder, 0u);
}

TEST(ActionQueue, DiscardDropsWhatIsPendingAndEverythingAfter) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    int notified = 0;
    queue.SetFinishNotifier([&] { ++notified; });
    queue.ClearList();
    Row(queue, found, "a", "/f/");
    queue.SetStatusText("/f/a");
    queue.Discard();
    EXPECT_TRUE(queue.Take().Empty()) << "what was pending is gone";
    queue.SetStatusText("/g/b");
    Row(queue, found, "b", "/g/");
    queue.SetCountText(2);
    queue.IdleStep();
    queue.Finish();
    EXPECT_TRUE(queue.Take().Empty());
    EXPECT_TRUE(queue.Drained()) << "a discarded run still ends";
    EXPECT_EQ(notified, 0) << "nobody waits for a discarded run";
    EXPECT_EQ(found.load(), 1) << "only the row handed over before the discard";
}

TEST(ActionQueue, TheFinishNotifierSeesTheWholeRunOnTheWorkersThread) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    std::thread::id notifiedOn;
    std::vector<std::string> seen;
    bool drained = false;
    queue.SetFinishNotifier([&] {
        notifiedOn = std::this_thread::get_id();
        // Whoever is woken can take everything at once, the last row too.
        const ActionBatch batch = queue.Take();
        for (const ResultRow& row : batch.rows)
            seen.emplace_back(row.NameBytes());
        drained = queue.Drained();
    });
    std::thread::id worker;
    std::thread([&] {
        worker = std::this_thread::get_id();
        queue.ClearList();
        Row(queue, found, "a", "/f/");
        queue.AppendRow("last"); // no size: complete only when the next action comes
        queue.SetFolderCell("/f/");
        queue.Finish();
    }).join();
    EXPECT_EQ(notifiedOn, worker);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "last"}));
    EXPECT_TRUE(drained);
}

} // namespace
