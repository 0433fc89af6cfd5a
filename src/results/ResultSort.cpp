// The order a click on a column header gives the result list.
#include "results/ResultSort.h"

#include "platform/text/SizeText.h"
#include "platform/text/TextCompare.h"
#include "results/ResultModel.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>
#include <string>

namespace {

using platform::ScratchArray;

constexpr std::size_t kKeyBytes = 8; // the bytes one CompareTextKey covers
constexpr int kTopShift = 56;        // the shift that brings a key's first byte down
// Ranges this short are sorted by insertion: a radix pass over 256 buckets
// costs more than it saves on them.
constexpr std::size_t kInsertionSortMax = 32;
// How many entries ahead a loop asks for memory it will read at random: far
// enough to hide a cache miss, near enough that the line is still there.
constexpr std::size_t kFetchAhead = 16;

// Sorts [first, first + n) by key, stably (equal keys keep their order),
// looking at the key bytes from `shift` down to `lastShift`: most significant
// byte first, each byte's buckets sorted on by the next byte. `buffer` holds
// n entries. Each pass reads and writes the entries in sequence, and a bucket
// soon fits the cache, so a million entries sort in a fraction of the time a
// comparison sort takes.
template <typename Entry>
void RadixSortByKey(Entry* first, Entry* buffer, std::size_t n, int shift, int lastShift) {
    for (;;) {
        if (n <= kInsertionSortMax) {
            const std::uint64_t mask = ~std::uint64_t{0} << lastShift;
            for (std::size_t i = 1; i < n; ++i) {
                const Entry e = first[i];
                std::size_t j = i;
                for (; j > 0 && (first[j - 1].key & mask) > (e.key & mask); --j)
                    first[j] = first[j - 1];
                first[j] = e;
            }
            return;
        }
        std::uint32_t count[256] = {};
        for (std::size_t i = 0; i < n; ++i)
            ++count[(first[i].key >> shift) & 0xff];
        if (count[(first[0].key >> shift) & 0xff] == n) {
            // One byte for all: nothing to move, on to the next byte.
            if (shift == lastShift) return;
            shift -= 8;
            continue;
        }
        std::uint32_t next[256];
        std::uint32_t at = 0;
        for (int b = 0; b < 256; ++b) {
            next[b] = at;
            at += count[b];
        }
        for (std::size_t i = 0; i < n; ++i)
            buffer[next[(first[i].key >> shift) & 0xff]++] = first[i];
        std::memcpy(static_cast<void*>(first), buffer, n * sizeof(Entry));
        if (shift == lastShift) return;
        std::size_t begin = 0;
        for (const std::uint32_t size : count) {
            if (size > 1) RadixSortByKey(first + begin, buffer + begin, size, shift - 8, lastShift);
            begin += size;
        }
        return;
    }
}

// One row in the sort by text: a key that decides most comparisons on its
// own, and where the row's text lies, to make the next key where keys tie.
struct TextEntry {
    std::uint64_t key;
    const char* text;
    std::uint32_t length;
    std::uint32_t row;
};

// Sorts rows by their texts, in CompareText order, stably: by the keys of
// the first eight bytes, then each run of equal keys by the next eight, and
// so on. Every sort is stable and starts from row order, so rows of equal
// text stay in row order.
void SortByText(ScratchArray<TextEntry>& entries) {
    struct Run {
        std::size_t begin, end, depth;
    };
    ScratchArray<TextEntry> buffer(entries.size());
    std::vector<Run> runs{{0, entries.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const std::size_t offset = run.depth * kKeyBytes;
        // The bytes of a text past `offset`; none once it has ended.
        const auto rest = [offset](const TextEntry& e) {
            return e.length > offset ? e.length - offset : 0;
        };
        bool goesOn = false; // some text in the run is longer than its key
        for (std::size_t i = run.begin; i < run.end; ++i) {
            // Past the first key the texts are read in sorted order, all over
            // memory: fetching ahead overlaps the cache misses.
            if (i + kFetchAhead < run.end) {
                const TextEntry& ahead = entries[i + kFetchAhead];
                __builtin_prefetch(ahead.text + std::min<std::size_t>(offset, ahead.length));
            }
            TextEntry& e = entries[i];
            e.key = platform::CompareTextKey(
                std::string_view(e.text + std::min<std::size_t>(offset, e.length), rest(e)));
            goesOn |= rest(e) > kKeyBytes;
        }
        RadixSortByKey(entries.data() + run.begin, buffer.data() + run.begin, run.end - run.begin,
                       kTopShift, 0);
        if (!goesOn) continue; // every key holds its whole text: the keys decided
        for (std::size_t i = run.begin; i < run.end;) {
            std::size_t j = i + 1;
            bool longer = rest(entries[i]) > kKeyBytes;
            while (j < run.end && entries[j].key == entries[i].key)
                longer |= rest(entries[j++]) > kKeyBytes;
            // Otherwise the run holds equal texts, already in row order: a
            // key pads a short text with NUL bytes, and no text holds one
            // (file names cannot, and an edited caption refuses them).
            if (j - i > 1 && longer) runs.push_back({i, j, run.depth + 1});
            i = j;
        }
    }
}

ScratchArray<std::uint32_t> NameOrder(const ResultModel& model) {
    const auto rows = static_cast<std::size_t>(model.rowCount());
    ScratchArray<TextEntry> entries(rows);
    // Edited captions, converted to the bytes they compare by: a few rows at
    // most, kept where their addresses hold still.
    std::deque<std::string> edited;
    for (std::size_t r = 0; r < rows; ++r) {
        const ResultRow& row = model.Row(static_cast<int>(r));
        std::string_view text = row.NameBytes();
        if (row.flags & ResultRow::kEdited) {
            std::string scratch;
            text = edited.emplace_back(model.CellText(static_cast<int>(r), 0, scratch));
        }
        entries[r] = {0, text.data(), static_cast<std::uint32_t>(text.size()),
                      static_cast<std::uint32_t>(r)};
    }
    SortByText(entries);
    ScratchArray<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i)
        order[i] = entries[i].row;
    return order;
}

// Orders a few distinct texts that many rows share: each gets a rank, equal
// texts the same one, from 1 up (0 is left for a missing cell, which
// compares as empty text and so comes first). Returns how many ranks there
// are, 0 included.
template <typename Text>
std::size_t RankTexts(std::size_t count, const Text& text, std::vector<std::uint32_t>& rank) {
    ScratchArray<TextEntry> entries(count);
    for (std::size_t id = 0; id < count; ++id) {
        const std::string_view t = text(static_cast<std::uint32_t>(id));
        entries[id] = {0, t.data(), static_cast<std::uint32_t>(t.size()),
                       static_cast<std::uint32_t>(id)};
    }
    SortByText(entries);
    rank.assign(count, 0);
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TextEntry& e = entries[i];
        const TextEntry* before = i > 0 ? &entries[i - 1] : nullptr;
        if (!before ||
            platform::CompareText({before->text, before->length}, {e.text, e.length}) != 0)
            ++next;
        rank[e.row] = next;
    }
    return std::size_t{next} + 1;
}

// Rows in order of their ranks, rows of equal rank in row order: a counting
// sort, two passes over the rows whatever their number.
template <typename RankOf>
ScratchArray<std::uint32_t> OrderByRank(std::size_t rows, std::size_t ranks, const RankOf& rankOf) {
    std::vector<std::uint32_t> next(ranks + 1, 0);
    for (std::size_t r = 0; r < rows; ++r)
        ++next[rankOf(r) + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    ScratchArray<std::uint32_t> order(rows);
    for (std::size_t r = 0; r < rows; ++r)
        order[next[rankOf(r)]++] = static_cast<std::uint32_t>(r);
    return order;
}

// Ranks every node of a tree whose nodes are each one name and its "/"
// (a walk's), without making the texts: a text is its folder's text, then
// one name and "/", and as no name holds a "/", the first name two texts
// differ in decides between them, whatever follows. So the order is the
// tree's, each folder before what is inside it, sisters in the order of
// their names; sisters whose names compare equal ("A/" and "a/") rank as
// one, and so do their insides. Memory in proportion to the tree, where the
// texts of a deep chain add up to the square of its depth. Returns 0 when
// some node is not one name and its "/", else the number of ranks, 0
// included.
std::size_t RankTreeNodes(const FolderTree& tree, std::vector<std::uint32_t>& rank) {
    const std::size_t n = tree.Size();
    // Children by parent, the roots under a parent numbered n.
    std::vector<std::uint32_t> firstChild(n + 2, 0);
    for (std::uint32_t node = 0; node < n; ++node) {
        const std::string_view bytes = tree.Bytes(node);
        if (bytes.empty() || bytes.find('/') != bytes.size() - 1) return 0;
        const std::uint32_t parent = tree.Parent(node);
        ++firstChild[(parent == FolderTree::kNoParent ? n : parent) + 1];
    }
    std::partial_sum(firstChild.begin(), firstChild.end(), firstChild.begin());
    std::vector<std::uint32_t> children(n);
    {
        std::vector<std::uint32_t> next(firstChild.begin(), firstChild.end() - 1);
        for (std::uint32_t node = 0; node < n; ++node) {
            const std::uint32_t parent = tree.Parent(node);
            children[next[parent == FolderTree::kNoParent ? n : parent]++] = node;
        }
    }
    rank.assign(n, 0);
    std::uint32_t next = 0;
    // Groups of nodes whose texts compare equal, still to be ranked: the
    // top one next. A group's members lie in `members`, from its `begin`.
    std::vector<std::uint32_t> members{static_cast<std::uint32_t>(n)};
    struct Group {
        std::size_t begin, end;
    };
    std::vector<Group> pending{{0, 1}};
    std::vector<std::uint32_t> inside;
    const auto before = [&tree](std::uint32_t a, std::uint32_t b) {
        return platform::CompareText(tree.Bytes(a), tree.Bytes(b)) < 0;
    };
    while (!pending.empty()) {
        const Group group = pending.back();
        pending.pop_back();
        inside.clear();
        for (std::size_t i = group.begin; i < group.end; ++i) {
            const std::uint32_t node = members[i];
            if (node != n) rank[node] = next;
            inside.insert(inside.end(), children.begin() + firstChild[node],
                          children.begin() + firstChild[node + 1]);
        }
        ++next;
        members.resize(group.begin); // the group is done with its members
        std::sort(inside.begin(), inside.end(), before);
        // The sisters as groups, the first on top.
        std::size_t end = inside.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            while (begin > 0 && !before(inside[begin - 1], inside[begin]))
                --begin;
            const std::size_t at = members.size();
            members.insert(members.end(), inside.begin() + static_cast<std::ptrdiff_t>(begin),
                           inside.begin() + static_cast<std::ptrdiff_t>(end));
            pending.push_back({at, members.size()});
            end = begin;
        }
    }
    return next; // the start (no node) took rank 0, which no cell has
}

// Ranks the nodes the folder table uses by their texts, made once each,
// one after another from the last.
std::size_t RankUsedTexts(const ResultModel& model, std::vector<std::uint32_t>& rank) {
    const FolderTree& tree = model.Folders();
    constexpr std::uint32_t kUnused = UINT32_MAX;
    std::vector<std::uint32_t> slotOf(tree.Size(), kUnused); // a node's place among those used
    std::vector<std::uint32_t> used;
    for (std::size_t id = 0; id < model.FolderCount(); ++id) {
        const std::uint32_t node = model.FolderNode(id);
        if (slotOf[node] == kUnused) {
            slotOf[node] = static_cast<std::uint32_t>(used.size());
            used.push_back(node);
        }
    }
    std::string texts;
    std::vector<std::size_t> ends(used.size());
    {
        FolderTextCursor cursor;
        for (std::size_t i = 0; i < used.size(); ++i) {
            texts += cursor.Text(tree, used[i]);
            ends[i] = texts.size();
        }
    }
    std::vector<std::uint32_t> usedRank;
    const std::size_t ranks = RankTexts(
        used.size(),
        [&](std::uint32_t i) {
            const std::size_t begin = i == 0 ? 0 : ends[i - 1];
            return std::string_view(texts).substr(begin, ends[i] - begin);
        },
        usedRank);
    rank.assign(tree.Size(), 0);
    for (std::size_t node = 0; node < tree.Size(); ++node)
        if (slotOf[node] != kUnused) rank[node] = usedRank[slotOf[node]];
    return ranks;
}

// The folder column: rows share the entries of the folder table, and
// entries the nodes of the folder tree.
ScratchArray<std::uint32_t> FolderOrder(const ResultModel& model) {
    std::vector<std::uint32_t> nodeRank;
    std::size_t ranks = RankTreeNodes(model.Folders(), nodeRank);
    if (ranks == 0) ranks = RankUsedTexts(model, nodeRank);
    return OrderByRank(static_cast<std::size_t>(model.rowCount()), ranks, [&](std::size_t r) {
        const ResultRow& row = model.Row(static_cast<int>(r));
        return (row.flags & ResultRow::kHasFolder) ? nodeRank[model.FolderNode(row.folder)] : 0u;
    });
}

// The size column: a size text depends on the size value alone, so each
// distinct value's text is made and ranked once.
ScratchArray<std::uint32_t> SizeOrder(const ResultModel& model) {
    const auto rows = static_cast<std::size_t>(model.rowCount());
    // Each sized row as its value (flipped to sort unsigned) over its row
    // number, sorted by value: the distinct values come out in turn.
    struct ValueEntry {
        std::uint64_t key;
    };
    constexpr int kValueShift = 32;
    ScratchArray<ValueEntry> sized(rows);
    std::size_t count = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const ResultRow& row = model.Row(static_cast<int>(r));
        if (!(row.flags & ResultRow::kHasSize)) continue;
        const std::uint32_t value = static_cast<std::uint32_t>(row.size) ^ 0x80000000u;
        sized[count++].key = (std::uint64_t{value} << kValueShift) | r;
    }
    {
        ScratchArray<ValueEntry> buffer(count);
        RadixSortByKey(sized.data(), buffer.data(), count, kTopShift, kValueShift);
    }
    // The value of each distinct text, and of each row the index of its value.
    std::vector<std::string> texts;
    ScratchArray<std::uint32_t> valueOf(rows);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t value = sized[i].key >> kValueShift;
        if (i == 0 || value != sized[i - 1].key >> kValueShift) {
            platform::AppendSizeCellText(
                texts.emplace_back(),
                static_cast<std::int32_t>(static_cast<std::uint32_t>(value) ^ 0x80000000u));
        }
        valueOf[sized[i].key & 0xffffffffu] = static_cast<std::uint32_t>(texts.size() - 1);
    }
    sized = {};
    std::vector<std::uint32_t> rank;
    const std::size_t ranks = RankTexts(
        texts.size(), [&texts](std::uint32_t id) { return std::string_view(texts[id]); }, rank);
    return OrderByRank(rows, ranks, [&](std::size_t r) {
        const ResultRow& row = model.Row(static_cast<int>(r));
        return (row.flags & ResultRow::kHasSize) ? rank[valueOf[r]] : 0u;
    });
}

} // namespace

platform::ScratchArray<std::uint32_t> SortOrder(const ResultModel& model, int column) {
    // Worked out on row numbers with keys and ranks, with no comparison
    // sort over the rows, so a million rows sort in a small part of a second.
    if (column == ResultModel::FolderColumn) return FolderOrder(model);
    if (column == ResultModel::SizeColumn) return SizeOrder(model);
    if (column == ResultModel::NameColumn) return NameOrder(model);
    // No other column has cells: all compare equal and keep their order.
    platform::ScratchArray<std::uint32_t> order(static_cast<std::size_t>(model.rowCount()));
    std::iota(order.begin(), order.end(), 0u);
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
