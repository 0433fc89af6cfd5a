// The stream from a search worker to the window, under every interleaving of
// the worker's calls with the window's Take() and Discard().
#include "search/SearchActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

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

} // namespace
