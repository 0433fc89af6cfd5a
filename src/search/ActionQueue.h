#pragma once

#include "platform/system/FolderReach.h"
#include "search/FolderTree.h"
#include "search/ResultRow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Everything the worker asked of the window since the last hand-over, in the
// order it asked. The window applies a batch in one go.
struct ActionBatch {
    enum class Kind : std::uint8_t {
        ClearList,  // remove every row; only ever a run's first action
        Rows,       // append rows[first, last)
        StatusText, // status line := the text of texts[first]
        CountText,  // count label := the number `first`
        IdleStep,   // put the window back into its idle state
    };
    struct Action {
        Kind kind;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    // A node the run's folder tree gains (see FolderTree): its parent, one
    // the run added before it or kNoParent, and its bytes, in `names`.
    struct FolderNode {
        std::uint32_t parent;
        const char* bytes;
        std::uint32_t size;
    };

    std::vector<Action> actions;
    std::vector<ResultRow> rows; // `folder` indexes `folders`
    // The folder cells, each stored once per run of rows: the node of the
    // run's folder tree that spells the cell's text.
    std::vector<std::uint32_t> folders;
    // Which folder each of `folders` was (as many, in the same order): the
    // rows' actions check that they still reach that folder.
    std::vector<platform::FolderOrigin> origins;
    // The nodes the run's tree gained since the last batch, numbered on from
    // `firstFolderNode` (0: the run's first).
    std::vector<FolderNode> folderNodes;
    std::uint32_t firstFolderNode = 0;
    // A status text: the text of a node of the run's folder tree (none
    // under kNoParent), then `rest`. A folder's status line names the folder
    // and a file in it, and a deep chain's would add up to the square of its
    // depth if each were kept whole.
    struct Text {
        std::uint32_t folder = FolderTree::kNoParent;
        std::string rest;
    };
    std::vector<Text> texts;
    NameArena names;
    bool scrollToLast = false; // a "scroll the last row into view" was asked

    bool Empty() const { return actions.empty(); }
    // Adds `folderNodes` to the tree that holds the run's earlier ones, the
    // run's node k as node `base` + k.
    void AddFolderNodes(FolderTree& tree, std::uint32_t base = 0) const;
    // The batch begins by removing every row: a run's clear comes before
    // anything else it issues, so it can only be a batch's first action.
    bool Clears() const { return !actions.empty() && actions.front().kind == Kind::ClearList; }
};

// The ordered stream from one run's worker to the window. The worker side
// never waits for the window: it only takes a short lock to append.
class ActionQueue {
public:
    // Worker side, in the terms of the window actions. The clear, when there
    // is one, comes first.
    void ClearList();
    void AppendRow(std::string_view caption);
    // Of the row just appended; `origin` says which folder it was.
    void SetFolderCell(const std::string& folder, const platform::FolderOrigin& origin = {});
    void SetSizeCell(std::int32_t size); // of the row just appended
    void ScrollToLastRow();
    // The row just appended is complete: it adds one to `found` when it is
    // handed to the window, under the same lock, and not at all once the run
    // is discarded. So once Discard() has returned, this run never changes
    // `found` again, and a count reset after it stays reset.
    void CountRow(std::atomic<std::int32_t>& found);
    void SetStatusText(std::string text);
    void SetCountText(std::int32_t count);
    void IdleStep();
    // The worker has issued its last action; `onFinish` (if set) is then
    // called on the worker's thread, so the window can take the rest at once.
    void Finish();
    void SetFinishNotifier(std::function<void()> onFinish);

    // Window side: everything issued so far, oldest first.
    ActionBatch Take();
    // True once Finish was called and everything was taken.
    bool Drained() const;
    // From now on every action is dropped: the run was superseded. Whatever
    // the worker is doing meanwhile, nothing of this run reaches the window
    // or the count after this returns.
    void Discard();

private:
    void PublishOpenRow();                                                      // worker only
    std::uint32_t FolderNodeOf(std::string_view folder);                        // locked
    void Push(ActionBatch::Kind kind, std::uint32_t first, std::uint32_t last); // locked
    void ResetBatch();                                                          // locked

    // The row being filled: only the worker touches it, and it is published
    // whole, so the window never sees a half-set row being changed later.
    bool rowOpen_ = false;
    std::string openName_;
    std::string openFolder_;
    platform::FolderOrigin openOrigin_;
    bool openHasFolder_ = false;
    bool openHasSize_ = false;
    std::int32_t openSize_ = 0;
    // The folder text of the last folder cell published, and the tree's
    // nodes that spell it, one for each of its names (each with its "/"):
    // the next one shares most of them. Each with where its bytes end.
    struct PathNode {
        std::uint32_t node;
        std::size_t end;
    };
    std::string pathText_;
    std::vector<PathNode> pathNodes_;
    bool scrollWithRow_ = false;                     // a scroll asked right after the open row
    std::atomic<std::int32_t>* countInto_ = nullptr; // the open row is complete: count it here

    // Everything below is guarded by the lock. The worker looks at
    // `discarded_` only while it holds the lock, so a discard can never fall
    // between its check and its append.
    mutable std::mutex mutex_;
    ActionBatch pending_;
    bool lastFolderValid_ = false;     // pending_.folders.back() is openFolder_'s latest value
    std::uint32_t nextFolderNode_ = 0; // the number of the run's next folder node
    bool issued_ = false;              // an action was issued (the clear must come before any)
    bool finished_ = false;            // raised by Finish(): the worker will issue nothing more
    bool discarded_ = false;           // raised by Discard() (an abandoned run): drops every action
    std::function<void()> onFinish_;
};
