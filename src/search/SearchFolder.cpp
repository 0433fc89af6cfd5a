#include "search/FileSizeText.h"
#include "search/SearchRun.h"
#include "window/Unit3.h"

#include "platform/EntryListing.h"

namespace {

std::atomic<bool> gRowHookSet{false};
CompletedRowHook gRowHook;

constexpr char kSeparator = '/';

void EnsureSeparator(std::string& dir) {
    if (dir.empty() || dir.back() != kSeparator) dir += kSeparator;
}

bool IsDotOrEmpty(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

// The threshold field read as an integer, for every file; only re-parsed
// when its text has changed since the last file.
std::optional<std::int32_t> Threshold(const FieldCopies& fields) {
    thread_local std::uint64_t version = ~std::uint64_t{0};
    thread_local std::optional<std::int32_t> value;
    const std::uint64_t now = fields.ThresholdVersion();
    if (now != version) {
        version = now;
        value = SizeValue(fields.Threshold());
    }
    return value;
}

void AppendResultRow(ActionQueue& out, const std::string& dir, const platform::EntryRecord& rec) {
    out.AppendRow(rec.Name);
    out.SetFolderCell(dir);
    // A row whose size cannot be read keeps its caption and folder only.
    const auto size = SizeValue(FileSizeText(rec));
    if (!size) return;
    out.SetSizeCell(*size);
    if (gRowHookSet.load(std::memory_order_acquire)) gRowHook(rec.Name);
    // Counted as it is handed over, under the stream's lock: a run discarded
    // by a new "Buscar" (before that resets the count) never counts again.
    out.CountRow(FoundCount);
    out.ScrollToLastRow();
}

void ExamineEntry(ActionQueue& out, const FieldCopies& fields, const std::string& dir,
                  const platform::EntryRecord& rec) {
    if (!SizeFilterOn.load(std::memory_order_relaxed)) {
        AppendResultRow(out, dir, rec);
        return;
    }
    const auto size = SizeValue(FileSizeText(rec));
    if (!size) return;
    const auto threshold = Threshold(fields);
    if (!threshold || *size <= *threshold) return;
    AppendResultRow(out, dir, rec); // reads the size again for the cell
}

} // namespace

void SetCompletedRowHook(CompletedRowHook hook) {
    gRowHookSet.store(false, std::memory_order_release);
    gRowHook = std::move(hook);
    gRowHookSet.store(static_cast<bool>(gRowHook), std::memory_order_release);
}

void TForm3::SearchFolder(std::string Dir, const std::string& Mask, bool Recursive) {
    SearchRun& run = *CurrentRun();
    ActionQueue& out = run.actions;
    platform::EntryRecord rec;

    // The run's own token stops it even when a later run raised the flag.
    if (SearchRunning.load() && !run.cancelled.load()) {
        if (Recursive) {
            EnsureSeparator(Dir);
            bool found = platform::StartListing(Dir, "*.*", platform::kListEverything, rec);
            while (found) {
                // Links to folders are never followed: that bounds link loops
                // and keeps a tree from being listed twice.
                if (!IsDotOrEmpty(rec.Name) && (rec.Attr & platform::kAttrFolder) &&
                    !(rec.Attr & platform::kAttrLink))
                    SearchFolder(Dir + rec.Name, Mask, Recursive);
                found = platform::NextEntry(rec);
            }
            platform::EndListing(rec);
        }

        EnsureSeparator(Dir);
        bool found = platform::StartListing(Dir, Mask, platform::kListFiles, rec);
        out.SetStatusText(Dir + rec.Name);
        while (found) {
            if (!IsDotOrEmpty(rec.Name)) {
                try {
                    ExamineEntry(out, fields_, Dir, rec);
                } catch (...) {
                    // A failure with one file leaves that file as far as it got.
                }
            }
            found = platform::NextEntry(rec);
        }
    }
    platform::EndListing(rec);
    out.SetCountText(FoundCount.load());
}
