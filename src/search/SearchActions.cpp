/*
 * Gathers a run's actions for the window into a pending batch, which Take() moves out whole. A row
 * is built up in the open-row fields without the lock, then published in one piece by the next
 * row, another action or Finish(). The batch and the finish state are shared under mutex_. Actions
 * that find the discard flag raised add nothing.
 */
#include "search/SearchActions.h"

// The caller holds mutex_. What `first` and `last` mean depends on the kind: a range of rows, the
// index of a text, or a count.
void ActionQueue::Push(ActionBatch::Kind kind, std::uint32_t first, std::uint32_t last) {
    pending_.actions.push_back({kind, first, last});
}

void ActionQueue::PublishOpenRow() {
    if (!rowOpen_) return;
    rowOpen_ = false;
    if (discarded_.load(std::memory_order_relaxed)) {
        scrollWithRow_ = false;
        return;
    }
    std::lock_guard lock(mutex_);
    ResultRow row;
    row.name = pending_.names.store(openName_);
    row.nameLength = static_cast<std::uint32_t>(openName_.size());
    if (openHasFolder_) {
        // Rows of one folder arrive together: store its text once per batch.
        if (!lastFolderValid_ || pending_.folders.back() != openFolder_) {
            pending_.folders.push_back(openFolder_);
            lastFolderValid_ = true;
        }
        row.folder = static_cast<std::uint32_t>(pending_.folders.size() - 1);
        row.flags |= ResultRow::kHasFolder;
    }
    if (openHasSize_) {
        row.size = openSize_;
        row.flags |= ResultRow::kHasSize;
    }
    if (scrollWithRow_) pending_.scrollToLast = true;
    scrollWithRow_ = false;
    const auto index = static_cast<std::uint32_t>(pending_.rows.size());
    pending_.rows.push_back(row);
    auto& actions = pending_.actions;
    // Adjacent rows share one half-open range: row 5 after [3, 5) makes it [3, 6). Any other
    // action in between starts a new range, which keeps the order.
    if (!actions.empty() && actions.back().kind == ActionBatch::Kind::Rows &&
        actions.back().last == index) {
        actions.back().last = index + 1;
    } else {
        Push(ActionBatch::Kind::Rows, index, index + 1);
    }
}

void ActionQueue::ClearList() {
    // The open row came before the clear, so it must enter the batch first.
    PublishOpenRow();
    if (discarded_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    Push(ActionBatch::Kind::ClearList, 0, 0);
}

void ActionQueue::AppendRow(std::string_view caption) {
    PublishOpenRow();
    rowOpen_ = true;
    openName_.assign(caption);
    openHasFolder_ = false;
    openHasSize_ = false;
}

void ActionQueue::SetFolderCell(const std::string& folder) {
    if (!rowOpen_) return;
    // Comparing first spares a copy of the text for each further row of the same folder.
    if (openFolder_ != folder) openFolder_ = folder;
    openHasFolder_ = true;
}

void ActionQueue::SetSizeCell(std::int32_t size) {
    if (!rowOpen_) return;
    openSize_ = size;
    openHasSize_ = true;
}

void ActionQueue::ScrollToLastRow() {
    if (rowOpen_) {
        // The usual case, once per row: one lock publishes both.
        scrollWithRow_ = true;
        PublishOpenRow();
        return;
    }
    if (discarded_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    pending_.scrollToLast = true;
}

void ActionQueue::SetStatusText(std::string text) {
    PublishOpenRow();
    if (discarded_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    pending_.texts.push_back(std::move(text));
    const auto index = static_cast<std::uint32_t>(pending_.texts.size() - 1);
    Push(ActionBatch::Kind::StatusText, index, index);
}

void ActionQueue::SetCountText(std::int32_t count) {
    PublishOpenRow();
    if (discarded_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    Push(ActionBatch::Kind::CountText, static_cast<std::uint32_t>(count), 0);
}

void ActionQueue::IdleStep() {
    PublishOpenRow();
    if (discarded_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    Push(ActionBatch::Kind::IdleStep, 0, 0);
}

void ActionQueue::Finish() {
    PublishOpenRow();
    std::function<void()> notify;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // Copied under the lock but called after its release, so the notifier may itself call
        // Take() or Drained().
        notify = onFinish_;
    }
    if (notify) notify();
}

void ActionQueue::SetFinishNotifier(std::function<void()> onFinish) {
    std::lock_guard lock(mutex_);
    onFinish_ = std::move(onFinish);
}

// A row still open is not in the batch taken; it comes with a later one.
ActionBatch ActionQueue::Take() {
    std::lock_guard lock(mutex_);
    ActionBatch out = std::move(pending_);
    pending_ = ActionBatch{};
    // The new batch's folder table is empty, so the next row must store its folder again even if
    // it is unchanged.
    lastFolderValid_ = false;
    return out;
}

bool ActionQueue::Drained() const {
    std::lock_guard lock(mutex_);
    // A finished run may still have its last batch waiting to be taken.
    return finished_ && pending_.empty();
}

void ActionQueue::Discard() {
    discarded_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    pending_ = ActionBatch{};
    onFinish_ = nullptr;
}
