#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Folder texts as a tree: each node keeps only its own bytes (a folder's
// name and its "/"), and its text is its parent's text followed by them. A
// chain of folders N deep takes memory in proportion to N, where every
// folder's whole text would take N². The texts are made only when asked for.
class FolderTree {
public:
    static constexpr std::uint32_t kNoParent = UINT32_MAX;

    // A new node, numbered on from 0: its text is the text of `parent`
    // followed by `bytes`, or `bytes` alone under kNoParent.
    std::uint32_t Add(std::uint32_t parent, std::string_view bytes);
    std::size_t Size() const { return nodes_.size(); }
    std::uint32_t Parent(std::uint32_t node) const { return nodes_[node].parent; }
    std::uint32_t Depth(std::uint32_t node) const { return nodes_[node].depth; }
    std::string_view Bytes(std::uint32_t node) const {
        return std::string_view(bytes_).substr(nodes_[node].offset, nodes_[node].size);
    }
    std::size_t Length(std::uint32_t node) const { return nodes_[node].length; }
    std::string Text(std::uint32_t node) const;
    void Clear();

private:
    struct Node {
        std::size_t offset; // of its bytes in bytes_
        std::uint32_t size;
        std::uint32_t parent;
        std::uint32_t length; // of the whole text
        std::uint32_t depth;  // 0 for a root
    };

    std::string bytes_;
    std::vector<Node> nodes_;
};

// Makes the texts of one node after another, each from the one before: in
// the walk's order the next folder is the last one's parent, child or
// sibling, so a step costs a name or two, not the whole text. Every call
// passes the same tree, which may grow in between; Reset() after it is
// cleared.
class FolderTextCursor {
public:
    // The text of `node`; valid until the next call.
    const std::string& Text(const FolderTree& tree, std::uint32_t node);
    void Reset();

private:
    std::vector<std::uint32_t> chain_; // chain_[d]: the node at depth d of text_
    std::string text_;
    std::vector<std::uint32_t> climb_; // scratch: the nodes not on chain_
};
