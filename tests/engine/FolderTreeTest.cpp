// The folder texts kept as a tree: each text spelled back from its nodes,
// and the row stream interning a walk's folder texts as nodes.
#include "support/WalkSupport.h"

#include "search/ActionQueue.h"
#include "search/FolderTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

TEST(FolderTree, ATextIsItsParentsTextThenItsOwnBytes) {
    FolderTree tree;
    const std::uint32_t root = tree.Add(FolderTree::kNoParent, "/");
    const std::uint32_t home = tree.Add(root, "home/");
    const std::uint32_t bytes = tree.Add(home, std::string("\xff\xfe"
                                                           "x\x01/",
                                                           5));
    const std::uint32_t empty = tree.Add(FolderTree::kNoParent, "");
    const std::uint32_t under = tree.Add(empty, "rel/");
    struct Case {
        std::uint32_t node;
        std::string text;
        std::uint32_t depth;
    };
    for (const Case& c : {Case{root, "/", 0}, Case{home, "/home/", 1},
                          Case{bytes,
                               std::string("/home/\xff\xfe"
                                           "x\x01/",
                                           11),
                               2},
                          Case{empty, "", 0}, Case{under, "rel/", 1}}) {
        EXPECT_EQ(tree.Text(c.node), c.text) << c.node;
        EXPECT_EQ(tree.Length(c.node), c.text.size()) << c.node;
        EXPECT_EQ(tree.Depth(c.node), c.depth) << c.node;
    }
}

TEST(FolderTree, TheCursorSpellsEveryNodeInAnyOrderAsTextDoes) {
    // A tree with branches, and the nodes asked for in the walk's order,
    // backwards, and jumping between branches and roots.
    FolderTree tree;
    const std::uint32_t r = tree.Add(FolderTree::kNoParent, "/t/");
    const std::uint32_t a = tree.Add(r, "a/");
    const std::uint32_t ab = tree.Add(a, "b/");
    const std::uint32_t abc = tree.Add(ab, "c/");
    const std::uint32_t ad = tree.Add(a, "d/");
    const std::uint32_t other = tree.Add(FolderTree::kNoParent, "/otra/");
    const std::uint32_t deep = tree.Add(other, "x/");
    FolderTextCursor cursor;
    for (const std::uint32_t node :
         {abc, ab, a, r, ad, abc, deep, r, other, ad, ad, ab, deep, abc, a}) {
        EXPECT_EQ(cursor.Text(tree, node), tree.Text(node)) << node;
    }
    tree.Clear();
    cursor.Reset();
    const std::uint32_t fresh = tree.Add(FolderTree::kNoParent, "/n/");
    EXPECT_EQ(cursor.Text(tree, fresh), "/n/");
}

// Rows with the folder texts `folders`, one each, taken as one batch.
ActionBatch RowsIn(ActionQueue& queue, const std::vector<std::string>& folders) {
    std::atomic<std::int32_t> found{0};
    for (const std::string& folder : folders) {
        queue.AppendRow("f");
        queue.SetFolderCell(folder);
        queue.CountRow(found);
        queue.ScrollToLastRow();
    }
    return queue.Take();
}

TEST(FolderTree, TheStreamKeepsEachNameOfTheWalksFoldersOnce) {
    // As the walk issues them: a folder's subfolders' rows before its own,
    // and the start folder in each form it may take.
    const std::string name("\xc3\xb1"
                           "a\xff",
                           4); // bytes, not all UTF-8
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        std::size_t nodes; // one for each name on the way, each once
    };
    const std::vector<Case> cases{
        {"a chain, deepest first", {"/s/a/b/c/", "/s/a/b/", "/s/a/", "/s/"}, 5},
        {"siblings and back up", {"/s/a/x/", "/s/a/y/", "/s/a/", "/s/b/", "/s/"}, 6},
        {"the root as start folder", {"/a/", "/", "/b/", "/"}, 3},
        {"a relative start folder", {"t/a/", "t/"}, 2},
        {"names as bytes", {"/s/" + name + "/" + name + "/", "/s/" + name + "/"}, 4},
        {"a name that begins like its sibling", {"/s/ab/", "/s/a/", "/s/abc/"}, 5},
        {"a text not ending in /", {"/s/a", "/s/ab/", "/s/"}, 4},
        {"an empty text", {"", "/s/", ""}, 3},
    };
    for (const Case& c : cases) {
        ActionQueue queue;
        const ActionBatch batch = RowsIn(queue, c.folders);
        FolderTree tree;
        EXPECT_EQ(testsupport::FolderCellTexts(batch, tree), c.folders) << c.what;
        EXPECT_EQ(tree.Size(), c.nodes) << c.what;
    }
}

TEST(FolderTree, ALaterBatchAddsOnlyItsNewNodesToTheRunsTree) {
    ActionQueue queue;
    FolderTree tree;
    const ActionBatch first = RowsIn(queue, {"/s/a/b/", "/s/a/"});
    EXPECT_EQ(testsupport::FolderCellTexts(first, tree),
              (std::vector<std::string>{"/s/a/b/", "/s/a/"}));
    const ActionBatch second = RowsIn(queue, {"/s/a/", "/s/c/", "/s/"});
    EXPECT_EQ(second.firstFolderNode, first.folderNodes.size());
    EXPECT_EQ(second.folderNodes.size(), 1u) << "only c/ is new";
    EXPECT_EQ(testsupport::FolderCellTexts(second, tree),
              (std::vector<std::string>{"/s/a/", "/s/c/", "/s/"}));
}

TEST(FolderTree, AChainTakesBytesInProportionToItsDepth) {
    // Each folder of the chain spelled from the nodes, where its whole text
    // would take the depth's square.
    constexpr int kDepth = 3000;
    std::vector<std::string> folders;
    std::string path = "/";
    for (int level = 0; level < kDepth; ++level) {
        path += "d/";
        folders.push_back(path);
    }
    std::vector<std::string> deepestFirst(folders.rbegin(), folders.rend());
    ActionQueue queue;
    const ActionBatch batch = RowsIn(queue, deepestFirst);
    std::size_t stored = 0;
    for (const ActionBatch::FolderNode& node : batch.folderNodes)
        stored += node.size;
    EXPECT_EQ(batch.folderNodes.size(), std::size_t{kDepth} + 1);
    EXPECT_EQ(stored, path.size());
    FolderTree tree;
    EXPECT_EQ(testsupport::FolderCellTexts(batch, tree), deepestFirst);
}

} // namespace
