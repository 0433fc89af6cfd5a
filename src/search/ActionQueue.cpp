/*
 * Turns one run's calls into batches of window actions. AppendRow opens a row that only the worker
 * touches; the cell setters and CountRow add to it without the lock, and the next AppendRow,
 * scroll, status, count, idle or finish call publishes it first, so actions keep the order in
 * which they were issued. Publishing and the other actions append to one pending batch under the
 * mutex, and Take moves that batch out. Folder texts become nodes of a tree numbered across the
 * whole run, so a later batch may refer to nodes that an earlier one delivered.
 */
#include "search/ActionQueue.h"

#include <algorithm>
#include <cassert>
#include <utility>

void ActionBatch::AddFolderNodes(FolderTree& tree, std::uint32_t base) const {
    for (const FolderNode& node : folderNodes)
        tree.Add(node.parent == FolderTree::kNoParent ? node.parent : base + node.parent,
                 {node.bytes, node.size});
}

void ActionQueue::Push(ActionBatch::Kind kind, std::uint32_t first, std::uint32_t last) {
    pending_.actions.push_back({kind, first, last});
    issued_ = true;
}

void ActionQueue::ResetBatch() {
    // Every field that describes the batch in hand, in one place: a batch
    // emptied without its companions (the folder shortcut) is read wrong.
    pending_ = ActionBatch{};
    // The numbering runs on across batches: if nodes 0 to 4 have gone out, the next batch starts
    // at 5. The remembered path stays too, since its nodes keep their numbers.
    pending_.firstFolderNode = nextFolderNode_;
    lastFolderValid_ = false;
}

std::uint32_t ActionQueue::FolderNodeOf(std::string_view folder) {
    if (!pathNodes_.empty() && folder == pathText_) return pathNodes_.back().node;
    // The walk goes down one folder, up one or over to a sibling: the nodes
    // of the names both texts begin with stay, the rest are new.
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(folder.begin(), folder.end(), pathText_.begin(), pathText_.end()).first -
        folder.begin());
    // A node stays only if all its bytes are shared. After "/a/bc/" (ends 1, 3, 6), "/a/bd/"
    // shares 4 bytes: the node ending at 6 goes, and only "bd/" is added, under the node ending at
    // 3.
    while (!pathNodes_.empty() && pathNodes_.back().end > common)
        pathNodes_.pop_back();
    std::size_t at = pathNodes_.empty() ? 0 : pathNodes_.back().end;
    pathText_.assign(folder);
    const auto add = [this](std::size_t begin, std::size_t end) {
        const std::string_view bytes = std::string_view(pathText_).substr(begin, end - begin);
        pending_.folderNodes.push_back(
            {pathNodes_.empty() ? FolderTree::kNoParent : pathNodes_.back().node,
             pending_.names.Store(bytes), static_cast<std::uint32_t>(bytes.size())});
        pathNodes_.push_back({nextFolderNode_++, end});
    };
    while (at < folder.size()) {
        const std::size_t slash = folder.find('/', at);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash + 1;
        add(at, end);
        at = end;
    }
    // An empty text is a node too, with no bytes.
    if (pathNodes_.empty()) add(0, 0);
    return pathNodes_.back().node;
}

void ActionQueue::PublishOpenRow() {
    if (!rowOpen_) return;
    // The row's state is cleared before the discard check, so a dropped row leaves no scroll or
    // count behind for the next one.
    rowOpen_ = false;
    const bool scroll = std::exchange(scrollWithRow_, false);
    std::atomic<std::int32_t>* const count = std::exchange(countInto_, nullptr);
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    ResultRow row;
    row.name = pending_.names.Store(openName_);
    row.nameLength = static_cast<std::uint32_t>(openName_.size());
    if (openHasFolder_) {
        // Rows of one folder arrive together: store its cell once per batch.
        const std::uint32_t node = FolderNodeOf(openFolder_);
        // The flag is tested first because back() must not be called on the empty vectors of a
        // fresh batch. The origin is compared as well, so the same path with another origin gets
        // its own cell.
        if (!lastFolderValid_ || pending_.folders.back() != node ||
            pending_.origins.back() != openOrigin_) {
            pending_.folders.push_back(node);
            pending_.origins.push_back(openOrigin_);
            lastFolderValid_ = true;
        }
        row.folder = static_cast<std::uint32_t>(pending_.folders.size() - 1);
        row.flags |= ResultRow::kHasFolder;
    }
    if (openHasSize_) {
        row.size = openSize_;
        row.flags |= ResultRow::kHasSize;
    }
    if (scroll) pending_.scrollToLast = true;
    const auto index = static_cast<std::uint32_t>(pending_.rows.size());
    pending_.rows.push_back(row);
    auto& actions = pending_.actions;
    // Adjacent rows share one action; anything issued between them splits it. Three rows, a status
    // text and a fourth row give Rows [0, 3), StatusText, Rows [3, 4).
    if (!actions.empty() && actions.back().kind == ActionBatch::Kind::Rows &&
        actions.back().last == index) {
        actions.back().last = index + 1;
    } else {
        Push(ActionBatch::Kind::Rows, index, index + 1);
    }
    // Counted only together with a row the window will get.
    if (count) count->fetch_add(1);
}

void ActionQueue::ClearList() {
    PublishOpenRow();
    std::lock_guard lock(mutex_);
    // The window clears only at the start of a batch.
    assert(!issued_ && "a run's clear is its first action");
    if (discarded_) return;
    Push(ActionBatch::Kind::ClearList, 0, 0);
}

void ActionQueue::AppendRow(std::string_view caption) {
    PublishOpenRow();
    rowOpen_ = true;
    openName_.assign(caption);
    openHasFolder_ = false;
    openHasSize_ = false;
}

void ActionQueue::SetFolderCell(const std::string& folder, const platform::FolderOrigin& origin) {
    if (!rowOpen_) return;
    // The text outlives its row, so further rows of the same folder cost a comparison instead of a
    // copy.
    if (openFolder_ != folder) openFolder_ = folder;
    openOrigin_ = origin;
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
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    pending_.scrollToLast = true;
}

void ActionQueue::CountRow(std::atomic<std::int32_t>& found) {
    // Must come before ScrollToLastRow, which publishes the row and leaves nothing open to count.
    if (rowOpen_) countInto_ = &found;
}

void ActionQueue::SetStatusText(std::string text) {
    PublishOpenRow();
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    // The folder the text begins with, as the rows' folder cells are kept.
    ActionBatch::Text entry;
    // "/a/b.txt" is kept as the node for "/a/" plus the rest "b.txt"; a text without a slash goes
    // whole into the rest.
    if (const std::size_t slash = text.rfind('/'); slash != std::string::npos) {
        entry.folder = FolderNodeOf(std::string_view(text).substr(0, slash + 1));
        entry.rest = text.substr(slash + 1);
    } else {
        entry.rest = std::move(text);
    }
    pending_.texts.push_back(std::move(entry));
    const auto index = static_cast<std::uint32_t>(pending_.texts.size() - 1);
    Push(ActionBatch::Kind::StatusText, index, index);
}

void ActionQueue::SetCountText(std::int32_t count) {
    PublishOpenRow();
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    Push(ActionBatch::Kind::CountText, static_cast<std::uint32_t>(count), 0);
}

void ActionQueue::IdleStep() {
    PublishOpenRow();
    std::lock_guard lock(mutex_);
    if (discarded_) return;
    Push(ActionBatch::Kind::IdleStep, 0, 0);
}

void ActionQueue::Finish() {
    PublishOpenRow();
    std::function<void()> notify;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        notify = onFinish_;
    }
    // Called on a copy after the lock is released, because the mutex is not recursive and the
    // callback may call Take or Drained.
    if (notify) notify();
}

void ActionQueue::SetFinishNotifier(std::function<void()> onFinish) {
    std::lock_guard lock(mutex_);
    onFinish_ = std::move(onFinish);
}

ActionBatch ActionQueue::Take() {
    std::lock_guard lock(mutex_);
    ActionBatch out = std::move(pending_);
    // The moved-from batch must be rebuilt here, so that indexes into its rows, folders and texts
    // start again at 0.
    ResetBatch();
    return out;
}

bool ActionQueue::Drained() const {
    std::lock_guard lock(mutex_);
    return finished_ && pending_.Empty();
}

void ActionQueue::Discard() {
    std::lock_guard lock(mutex_);
    discarded_ = true;
    ResetBatch();
    onFinish_ = nullptr;
}
