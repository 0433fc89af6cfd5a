// The result model's folder cells, kept as the run's folder tree: every
// cell, sort key, export and action sees each folder's whole text, across
// batches and across searches appended to one list.
#include "results/ListExport.h"
#include "results/ResultModel.h"
#include "results/ResultSort.h"
#include "search/ActionQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Row {
    std::string name;
    std::string folder;
};

// One search's rows, issued as the walk issues them, taken in batches of
// `perBatch` rows and appended to `model` as the window does.
void AppendRun(ResultModel& model, const std::vector<Row>& rows, std::size_t perBatch, bool clear) {
    ActionQueue queue;
    std::atomic<std::int32_t> found{0};
    if (clear) queue.ClearList();
    std::size_t inBatch = 0;
    const auto take = [&] {
        ActionBatch batch = queue.Take();
        if (batch.Clears()) model.Clear();
        model.AppendBatch(batch);
        inBatch = 0;
    };
    for (const Row& row : rows) {
        queue.SetStatusText(row.folder + row.name);
        queue.AppendRow(row.name);
        queue.SetFolderCell(row.folder);
        queue.SetSizeCell(1);
        queue.CountRow(found);
        queue.ScrollToLastRow();
        if (++inBatch == perBatch) take();
    }
    take();
}

std::vector<std::string> Paths(const ResultModel& model) {
    std::vector<std::string> out;
    for (int r = 0; r < model.rowCount(); ++r)
        out.push_back(model.FullPath(r));
    return out;
}

const std::vector<Row> kFirstRun{{"c1", "/s/a/b/c/"}, {"b1", "/s/a/b/"}, {"B2", "/s/a/B/"},
                                 {"a1", "/s/a/"},     {"s1", "/s/"},     {"r1", "/"}};
const std::vector<Row> kSecondRun{{"x1", "/t/x/"}, {"t1", "/t/"}};

TEST(ResultModel, EveryBatchSizeGivesEachRowItsWholeFolderText) {
    for (const std::size_t perBatch : {std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
        ResultModel model;
        AppendRun(model, kFirstRun, perBatch, true);
        ASSERT_EQ(model.rowCount(), static_cast<int>(kFirstRun.size()));
        std::string scratch;
        for (int r = 0; r < model.rowCount(); ++r) {
            const Row& row = kFirstRun[static_cast<std::size_t>(r)];
            EXPECT_EQ(model.FolderBytes(r), row.folder) << perBatch;
            EXPECT_EQ(model.CellText(r, ResultModel::FolderColumn, scratch), row.folder);
            EXPECT_EQ(model.data(model.index(r, ResultModel::FolderColumn), Qt::DisplayRole)
                          .toString()
                          .toStdString(),
                      row.folder);
            EXPECT_EQ(model.FullPath(r), row.folder + row.name);
        }
        // The last status line, spelled from the same tree.
        ActionBatch::Text last{FolderTree::kNoParent, "Buscando"};
        EXPECT_EQ(model.RunText(last), "Buscando");
    }
}

TEST(ResultModel, ASearchAppendedAfterAnotherSpellsItsOwnFolders) {
    // Without a clear the second search's rows go after the first's, its
    // nodes numbered from its own first.
    ResultModel model;
    AppendRun(model, kFirstRun, 2, true);
    AppendRun(model, kSecondRun, 1, false);
    std::vector<std::string> expected;
    for (const auto* run : {&kFirstRun, &kSecondRun})
        for (const Row& row : *run)
            expected.push_back(row.folder + row.name);
    EXPECT_EQ(Paths(model), expected);

    // A new search that clears starts the tree over.
    AppendRun(model, kSecondRun, 1, true);
    EXPECT_EQ(Paths(model), (std::vector<std::string>{"/t/x/x1", "/t/t1"}));
}

TEST(ResultModel, TheFolderSortAndTheSavedListSeeTheWholeTexts) {
    ResultModel model;
    AppendRun(model, kFirstRun, 3, true);
    // Folder texts in CompareText order (letters fold to upper case, so
    // "B/" and "b/" tie and keep their row order).
    model.Reorder(SortOrder(model, ResultModel::FolderColumn));
    EXPECT_EQ(Paths(model), (std::vector<std::string>{"/r1", "/s/s1", "/s/a/a1", "/s/a/b/b1",
                                                      "/s/a/B/B2", "/s/a/b/c/c1"}));
    const ListRows rows = CopyListRows(model);
    EXPECT_EQ(ListFileText(rows, ListFormat::Paths),
              "/r1\n/s/s1\n/s/a/a1\n/s/a/b/b1\n/s/a/B/B2\n/s/a/b/c/c1\n");
}

TEST(ResultModel, TheFolderSortByTheTreeIsTheSortByWholeTexts) {
    // The same rows twice: their folders as a walk's tree, and as whole
    // texts, which the sort has to make and compare. Names that sort
    // before "/" ("a-b", "a.c"), that fold to one another ("A", "a"), that
    // begin like a sister, and bytes that are not UTF-8.
    const std::vector<std::string> names{"a", "A", "a-b", "a.c", "ab", "B", "\xff", "z", "_"};
    std::vector<Row> rows;
    std::uint32_t seed = 7;
    const auto pick = [&seed](std::size_t n) {
        seed = seed * 1103515245u + 12345u; // a fixed sequence, the same every run
        return static_cast<std::size_t>((seed >> 16) % n);
    };
    for (int i = 0; i < 400; ++i) {
        std::string folder = "/";
        for (std::size_t depth = pick(5); depth > 0; --depth)
            folder += names[pick(names.size())] + "/";
        rows.push_back({"f" + std::to_string(i), folder});
    }
    ResultModel asTree;
    AppendRun(asTree, rows, 37, true);
    ResultModel asTexts;
    NameArena arena;
    std::vector<ResultRow> plain;
    std::vector<std::string> folders;
    for (const Row& row : rows) {
        ResultRow r;
        r.name = arena.Store(row.name);
        r.nameLength = static_cast<std::uint32_t>(row.name.size());
        r.folder = static_cast<std::uint32_t>(folders.size());
        r.flags = ResultRow::kHasFolder;
        plain.push_back(r);
        folders.push_back(row.folder);
    }
    asTexts.AppendRows(plain.data(), plain.size(), std::move(folders), std::move(arena));
    ASSERT_EQ(Paths(asTree), Paths(asTexts));
    const auto byTree = SortOrder(asTree, ResultModel::FolderColumn);
    const auto byTexts = SortOrder(asTexts, ResultModel::FolderColumn);
    EXPECT_TRUE(std::equal(byTree.begin(), byTree.end(), byTexts.begin(), byTexts.end()));
    // And the order is CompareText's, equal texts in row order.
    for (std::size_t i = 1; i < byTree.size(); ++i) {
        const int compared = CompareRows(asTree, static_cast<int>(byTree[i - 1]),
                                         static_cast<int>(byTree[i]), ResultModel::FolderColumn);
        EXPECT_TRUE(compared < 0 || (compared == 0 && byTree[i - 1] < byTree[i])) << i;
    }
}

} // namespace
