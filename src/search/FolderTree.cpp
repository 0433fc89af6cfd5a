#include "search/FolderTree.h"

#include <cassert>

std::uint32_t FolderTree::Add(std::uint32_t parent, std::string_view bytes) {
    assert(parent == kNoParent || parent < nodes_.size());
    Node node{bytes_.size(), static_cast<std::uint32_t>(bytes.size()), parent,
              static_cast<std::uint32_t>(bytes.size()), 0};
    if (parent != kNoParent) {
        node.length += nodes_[parent].length;
        node.depth = nodes_[parent].depth + 1;
    }
    bytes_.append(bytes);
    nodes_.push_back(node);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
}

std::string FolderTree::Text(std::uint32_t node) const {
    // Filled from its end: each node's bytes go just before its child's.
    std::string text(Length(node), '\0');
    std::size_t end = text.size();
    for (std::uint32_t at = node; at != kNoParent; at = Parent(at)) {
        const std::string_view bytes = Bytes(at);
        end -= bytes.size();
        text.replace(end, bytes.size(), bytes);
    }
    return text;
}

void FolderTree::Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    nodes_ = {};
}

const std::string& FolderTextCursor::Text(const FolderTree& tree, std::uint32_t node) {
    // Up from the node to the first of its folders the last text has too.
    climb_.clear();
    std::uint32_t at = node;
    while (at != FolderTree::kNoParent) {
        const std::uint32_t depth = tree.Depth(at);
        if (depth < chain_.size() && chain_[depth] == at) break;
        climb_.push_back(at);
        at = tree.Parent(at);
    }
    if (at == FolderTree::kNoParent) {
        chain_.clear();
        text_.clear();
    } else {
        chain_.resize(tree.Depth(at) + 1);
        text_.resize(tree.Length(at));
    }
    // Back down, from the nearest of those folders to the node.
    for (std::size_t i = climb_.size(); i-- > 0;) {
        chain_.push_back(climb_[i]);
        text_.append(tree.Bytes(climb_[i]));
    }
    return text_;
}

void FolderTextCursor::Reset() {
    chain_.clear();
    text_.clear();
}
