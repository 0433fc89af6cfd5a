#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// One row of the result list, kept small: a million rows must stay cheap.
struct ResultRow {
    static constexpr std::uint8_t kHasFolder = 0x01; // the folder cell is set
    static constexpr std::uint8_t kHasSize = 0x02;   // the size cell is set
    static constexpr std::uint8_t kEdited = 0x04;    // the caption was edited in place

    const char* name = nullptr; // the file name's bytes, in a NameArena
    std::uint32_t nameLength = 0;
    std::uint32_t folder = 0; // index into the folder table
    std::int32_t size = 0;    // the size value, when kHasSize
    std::uint8_t flags = 0;

    std::string_view NameBytes() const { return {name, nameLength}; }
};

// Stores name bytes in large blocks: one allocation per block, not per name,
// and addresses that never move.
class NameArena {
public:
    const char* Store(std::string_view bytes);
    void Clear();

private:
    static constexpr std::size_t kBlockSize = 65536; // 64 KiB: amortises malloc, wastes little

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};
