/*
 * Copies name bytes into blocks it owns and returns raw pointers, which hold until Clear() frees
 * them.
 */
#include "search/ResultRow.h"

#include <algorithm>
#include <cstring>

const char* NameArena::Store(std::string_view bytes) {
    if (bytes.size() > left_) {
        // A name of 70000 bytes gets a block of exactly 70000.
        const std::size_t size = std::max(kBlockSize, bytes.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        left_ = size;
    }
    char* out = free_;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    free_ += bytes.size();
    left_ -= bytes.size();
    return out;
}

void NameArena::Clear() {
    blocks_.clear();
    free_ = nullptr;
    left_ = 0;
}
