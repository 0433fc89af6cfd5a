// The order a click on a column header gives the result list.
#include "results/ResultSort.h"

#include "platform/text/TextCompare.h"
#include "results/ResultModel.h"
#include "search/FileSizeText.h"

#include <algorithm>
#include <numeric>

namespace {

// One row in the sort: a key that decides most comparisons on its own.
struct SortEntry {
    static constexpr std::uint32_t kGoesOn = 0x1; // the text is longer than its key

    std::uint64_t key;
    std::uint32_t row;
    std::uint32_t flags = 0;
};

// Ties go by row number, which makes the order total: the unstable (and
// faster) sort then gives exactly the stable order.
bool ByKeyThenRow(const SortEntry& a, const SortEntry& b) {
    return a.key != b.key ? a.key < b.key : a.row < b.row;
}

constexpr std::size_t kKeyBytes = 8; // the bytes one CompareTextKey covers

// Sorts rows by their texts, in CompareText order, stably: by the keys of
// the first eight bytes, then each run of equal keys by the next eight, and
// so on. Each step compares integers, and a text is read once per step.
void SortByText(std::vector<SortEntry>& entries, const std::vector<std::string_view>& texts) {
    struct Run {
        std::size_t begin, end, depth;
    };
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const std::size_t offset = run.depth * kKeyBytes;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            const std::string_view text = texts[entries[i].row];
            const std::string_view rest =
                offset < text.size() ? text.substr(offset) : std::string_view();
            entries[i].key = platform::CompareTextKey(rest);
            entries[i].flags = 0;
            if (rest.size() > kKeyBytes) entries[i].flags |= SortEntry::kGoesOn;
        }
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(run.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(run.end), ByKeyThenRow);
        for (std::size_t i = run.begin; i < run.end;) {
            std::size_t j = i + 1;
            std::uint32_t flags = entries[i].flags;
            while (j < run.end && entries[j].key == entries[i].key)
                flags |= entries[j++].flags;
            if (j - i > 1 && (flags & SortEntry::kGoesOn)) runs.push_back({i, j, run.depth + 1});
            // Otherwise the run holds equal texts, already in row order: a
            // key pads a short text with NUL bytes, and no text holds one
            // (file names cannot, and an edited caption refuses them).
            i = j;
        }
    }
}

// Orders rows by a rank given to each of a few distinct texts that many
// rows share (equal texts, equal rank); rank 0 is a missing cell, which
// compares as empty text and so comes first.
template <typename Text>
void RankTexts(std::size_t count, const Text& text, std::vector<std::uint64_t>& rank) {
    std::vector<std::uint32_t> ids(count);
    std::iota(ids.begin(), ids.end(), 0u);
    std::stable_sort(ids.begin(), ids.end(), [&text](std::uint32_t a, std::uint32_t b) {
        return platform::CompareText(text(a), text(b)) < 0;
    });
    rank.assign(count, 0);
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i == 0 || platform::CompareText(text(ids[i - 1]), text(ids[i])) != 0) ++next;
        rank[ids[i]] = next;
    }
}

void SortByRank(std::vector<SortEntry>& entries) {
    std::sort(entries.begin(), entries.end(), ByKeyThenRow);
}

// The folder column: rows share the texts of the folder table.
std::vector<SortEntry> FolderEntries(const ResultModel& model) {
    std::vector<std::uint64_t> rank;
    RankTexts(
        model.FolderCount(), [&model](std::uint32_t id) { return model.FolderText(id); }, rank);
    std::vector<SortEntry> entries(static_cast<std::size_t>(model.rowCount()));
    for (std::size_t r = 0; r < entries.size(); ++r) {
        const auto folder = model.FolderOf(static_cast<int>(r));
        entries[r] = {folder ? rank[*folder] : 0, static_cast<std::uint32_t>(r), 0};
    }
    SortByRank(entries);
    return entries;
}

// The size column: a size text depends on the size value alone, so each
// distinct value's text is made and ranked once.
std::vector<SortEntry> SizeEntries(const ResultModel& model) {
    const auto rows = static_cast<std::size_t>(model.rowCount());
    std::vector<std::int32_t> values;
    values.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r)
        if (const auto size = model.SizeOf(static_cast<int>(r))) values.push_back(*size);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<std::string> texts(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        AppendSizeCellText(texts[i], values[i]);
    std::vector<std::uint64_t> rank;
    RankTexts(
        texts.size(), [&texts](std::uint32_t id) { return std::string_view(texts[id]); }, rank);
    std::vector<SortEntry> entries(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint64_t key = 0;
        if (const auto size = model.SizeOf(static_cast<int>(r))) {
            const auto at = std::lower_bound(values.begin(), values.end(), *size) - values.begin();
            key = rank[static_cast<std::size_t>(at)];
        }
        entries[r] = {key, static_cast<std::uint32_t>(r), 0};
    }
    SortByRank(entries);
    return entries;
}

} // namespace

std::vector<std::uint32_t> SortOrder(const ResultModel& model, int column) {
    // Worked out on row numbers with precomputed keys, so a million rows
    // sort well under a second.
    std::vector<SortEntry> entries;
    if (column == ResultModel::FolderColumn) {
        entries = FolderEntries(model);
    } else if (column == ResultModel::SizeColumn) {
        entries = SizeEntries(model);
    } else {
        // Each row's text is made once, then sorted by its keys.
        const ResultModel::ColumnTexts texts = model.TextsOfColumn(column);
        entries.resize(texts.texts.size());
        for (std::size_t r = 0; r < entries.size(); ++r)
            entries[r] = {0, static_cast<std::uint32_t>(r), 0};
        SortByText(entries, texts.texts);
    }
    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].row;
    return order;
}

int CompareRows(const ResultModel& model, int row1, int row2, int column) {
    // Column 0 is the caption; column k shows the row's cell k - 1, which the
    // model numbers as its column k. A missing cell compares as empty text.
    std::string scratch1;
    std::string scratch2;
    return platform::CompareText(model.CellText(row1, column, scratch1),
                                 model.CellText(row2, column, scratch2));
}
