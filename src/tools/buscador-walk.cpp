// The walk alone: one whole search through the search worker and its row
// stream, with no window and no Qt Widgets, printing the rows as
// buscador-dump prints them (same bytes for the same tree), so the engine
// can be timed and compared on its own. FOLDER and MASK are taken as given
// bytes; the window makes the folder absolute first, so give an absolute
// folder to compare with buscador-dump.
#include "platform/system/TThread.h"
#include "platform/text/NumberFormat.h"
#include "search/FolderWalk.h"
#include "search/SearchRun.h"
#include "search/SearchShared.h"
#include "search/hilo.h"
#include "tools/DumpFormat.h"
#include "tools/ToolOptions.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// How often the printer takes what the worker has issued: often enough that
// a batch stays small, seldom enough that the lock is rarely contended.
constexpr std::chrono::milliseconds kTakeInterval{20};
// What the count label shows before the walk first writes it.
constexpr std::string_view kCountBeforeAnyFolder = "Label1";

void Usage() {
    std::fputs("usage: buscador-walk [--larger-than N] [--stats] [--helpers N] FOLDER MASK\n",
               stderr);
}

// The run's folder texts, and the last one made (see FolderTextCursor).
struct RunFolders {
    FolderTree tree;
    FolderTextCursor text;
};

// Prints the rows of one batch and remembers the last count text.
void Print(const ActionBatch& batch, RunFolders& folders, std::string& out, std::string& count) {
    batch.AddFolderNodes(folders.tree);
    for (const ResultRow& row : batch.rows) {
        const std::string_view folder =
            (row.flags & ResultRow::kHasFolder)
                ? std::string_view(folders.text.Text(folders.tree, batch.folders[row.folder]))
                : std::string_view();
        const std::optional<std::int32_t> size = (row.flags & ResultRow::kHasSize)
                                                     ? std::optional<std::int32_t>(row.size)
                                                     : std::nullopt;
        AppendRowLine(out, row.NameBytes(), folder, size);
    }
    for (const ActionBatch::Action& a : batch.actions)
        if (a.kind == ActionBatch::Kind::CountText)
            count = std::to_string(static_cast<std::int32_t>(a.first));
}

} // namespace

int main(int argc, char* argv[]) {
    std::string threshold;
    bool filter = false;
    bool stats = false;
    int helpers = kAutomaticHelpers;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--larger-than" && i + 1 < argc) {
            filter = true;
            threshold = argv[++i];
        } else if (arg == "--helpers") {
            const std::optional<int> count = TakeHelpersOption(argc, argv, i);
            if (!count) {
                Usage();
                return 2;
            }
            helpers = *count;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
            Usage();
            return 2;
        } else {
            positional.emplace_back(arg);
        }
    }
    if (positional.size() != 2) {
        Usage();
        return 2;
    }
    platform::LoadThousandSeparator();

    SearchFields fields;
    fields.SetFolder(positional[0]);
    fields.SetMask(positional[1]);
    fields.SetThreshold(threshold);
    std::atomic<bool> searchRunning{false};
    std::atomic<bool> sizeFilterOn{filter};
    std::atomic<std::int32_t> foundCount{0};
    std::atomic<std::int32_t> busyTick{0};
    const SearchShared shared{searchRunning, sizeFilterOn, foundCount, busyTick, fields, helpers};

    const auto start = std::chrono::steady_clock::now();
    auto run = std::make_shared<SearchRun>();
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    run->Actions().SetFinishNotifier([&] {
        std::lock_guard lock(mutex);
        finished = true;
        finishedChanged.notify_all();
    });
    auto worker = std::make_unique<hilo>(
        run, shared, [&shared](SearchRun& r, std::string dir, const std::string& mask, bool rec) {
            WalkFolder(r, shared, std::move(dir), mask, rec);
        });
    if (!platform::TThread::Start(std::move(worker))) {
        std::fputs("buscador-walk: no thread for the worker\n", stderr);
        return 1;
    }

    std::string out;
    std::string count(kCountBeforeAnyFolder);
    std::size_t rows = 0;
    RunFolders folders;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            finishedChanged.wait_for(lock, kTakeInterval, [&] { return finished; });
        }
        const ActionBatch batch = run->Actions().Take();
        rows += batch.rows.size();
        Print(batch, folders, out, count);
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
        if (run->Actions().Drained()) break;
    }
    run->WaitDone(std::chrono::hours(1));
    out = "count: " + count + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (stats) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::fprintf(stderr, "walk: %lld ms, rows: %zu\n", static_cast<long long>(ms), rows);
    }
    return 0;
}
