/*
 * Holds a walk's thread at a chosen point, fills the descriptor table, and turns an action batch
 * into strings a test can compare. ThreadGate's two flags share one mutex and condition variable:
 * the held thread sets one, the test the other. The text functions look folder names up in a
 * FolderTree that grows batch by batch, so a run's batches go through the same tree in the order
 * issued.
 */
#include "support/WalkSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

void ThreadGate::Wait() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    // The wait gives up the mutex, so Reached() and Release() can get in. Nothing sets open_ back,
    // so after Release() a later Wait() returns at once.
    changed_.wait(lock, [this] { return open_; });
}

bool ThreadGate::Reached() const {
    std::lock_guard lock(mutex_);
    return reached_;
}

bool ThreadGate::WaitReached(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return reached_; });
}

void ThreadGate::Release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

ScarceDescriptors::ScarceDescriptors(int free) {
    // Enough for the walk's own share to outgrow `free`.
    constexpr rlim_t kLimit = 256;
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lower = saved_;
    // Only the soft limit drops, so the destructor can raise it again without privileges: 1024
    // becomes 256, while 100 stays 100.
    lower.rlim_cur = std::min(saved_.rlim_cur, kLimit);
    ::setrlimit(RLIMIT_NOFILE, &lower);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return;
    copies_.push_back(null);
    // Each copy takes the lowest unused number, so the call fails once none is left below the
    // limit.
    for (int fd = 0; (fd = ::fcntl(null, F_DUPFD_CLOEXEC, 0)) >= 0;)
        copies_.push_back(fd);
    for (int i = 0; i < free && !copies_.empty(); ++i) {
        ::close(copies_.back());
        copies_.pop_back();
    }
}

ScarceDescriptors::~ScarceDescriptors() {
    for (const int fd : copies_)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

std::vector<std::string> FoldersAbove(std::string folder, const std::string& top) {
    std::vector<std::string> out;
    while (folder.size() > top.size()) {
        // Searching from the last character but one skips the closing slash: "/a/b/c/" becomes
        // "/a/b/". Only lengths are compared, so `top` must lie on the path of `folder`.
        folder.resize(folder.rfind('/', folder.size() - 2) + 1);
        out.push_back(folder);
    }
    return out;
}

namespace {

std::string RowText(const ActionBatch& batch, const FolderTree& folders, const ResultRow& row) {
    std::string text = "row " + std::string(row.NameBytes());
    if (row.flags & ResultRow::kHasFolder) text += " in " + folders.Text(batch.folders[row.folder]);
    if (row.flags & ResultRow::kHasSize) text += " size " + std::to_string(row.size);
    return text;
}

std::string StatusText(const ActionBatch::Text& text, const FolderTree& folders) {
    if (text.folder == FolderTree::kNoParent) return text.rest;
    // A node of a batch the caller left out spells nothing.
    return (text.folder < folders.Size() ? folders.Text(text.folder) : "(?)") + text.rest;
}

} // namespace

std::vector<std::string> FolderCellTexts(const ActionBatch& batch, FolderTree& runFolders) {
    if (runFolders.Size() == batch.firstFolderNode) batch.AddFolderNodes(runFolders);
    std::vector<std::string> out;
    for (const std::uint32_t node : batch.folders)
        out.push_back(runFolders.Text(node));
    return out;
}

std::vector<std::string> ActionTexts(const ActionBatch& batch, RowsAs rows) {
    FolderTree folders;
    return ActionTexts(batch, rows, folders);
}

std::vector<std::string> ActionTexts(const ActionBatch& batch, RowsAs rows,
                                     FolderTree& runFolders) {
    using Kind = ActionBatch::Kind;
    // Nodes already added (the batch's cells were asked for) are not again.
    if (runFolders.Size() == batch.firstFolderNode) batch.AddFolderNodes(runFolders);
    // A skipped batch leaves the tree short: with 5 nodes held and a batch of 2 starting at node
    // 8, this compares 5 with 10. Row ranges need no folder names, so they may skip batches.
    if (rows == RowsAs::EachRow) {
        EXPECT_EQ(runFolders.Size(), batch.firstFolderNode + batch.folderNodes.size())
            << "a batch of the run was left out";
    }
    std::vector<std::string> out;
    for (const ActionBatch::Action& a : batch.actions) {
        switch (a.kind) {
        case Kind::ClearList:
            out.emplace_back("clear");
            break;
        case Kind::Rows:
            if (rows == RowsAs::Ranges) {
                // `last` is one past the end: "rows 0-2" means rows 0 and 1.
                out.push_back("rows " + std::to_string(a.first) + "-" + std::to_string(a.last));
                break;
            }
            for (std::uint32_t i = a.first; i < a.last; ++i)
                out.push_back(RowText(batch, runFolders, batch.rows[i]));
            break;
        case Kind::StatusText:
            out.push_back("status " + StatusText(batch.texts[a.first], runFolders));
            break;
        case Kind::CountText:
            // Read as signed, so 4294967295 shows as "count -1".
            out.push_back("count " + std::to_string(static_cast<std::int32_t>(a.first)));
            break;
        case Kind::IdleStep:
            out.emplace_back("idle");
            break;
        }
    }
    return out;
}

} // namespace testsupport
