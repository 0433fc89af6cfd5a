// The size text the design names against the one rule the walk applies:
// for every kind of file, reading the digits back as a size value gives
// exactly the size the walk shows.
#include "support/TestSupport.h"

#include "platform/system/FileSize.h"
#include "platform/system/UniqueFd.h"
#include "platform/text/SizeText.h"
#include "search/FileSizeText.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using testsupport::TempTree;

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

TEST(FileSizeText, ReadBackItIsTheSizeTheWalkShows) {
    TempTree tree;
    const struct {
        std::string name;
        std::string digits;
    } cases[] = {
        {"empty", "0"},
        {"ten", "10"},
        {"max", "2147483647"},
        {"over", "2147483648"},
        {"below-4g", "4294967295"},
        {"huge", "4294967396"}, // in full, not its low 32 bits (100)
        {"link", "10"},
        {"dangling", "4294967295"},
        {"folder", "4294967295"},
        {"fifo", "0"},
        {"missing", "4294967295"},
    };
    tree.File("empty", 0);
    tree.FileWith("ten", "0123456789");
    tree.File("max", 2147483647);
    tree.File("over", 2147483648LL);
    tree.File("below-4g", 4 * kGiB - 1);
    tree.File("huge", 4 * kGiB + 100);
    tree.Symlink("ten", "link");
    tree.Symlink("nowhere", "dangling");
    tree.Mkdir("folder");
    tree.Fifo("fifo", 0644);

    const platform::UniqueFd folder(::open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.valid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = FileSizeText(folder.get(), c.name.c_str());
        EXPECT_EQ(text, c.digits);
        const std::optional<std::int32_t> shown =
            platform::ShownFileSize(platform::ReadableFileSizeAt(folder.get(), c.name.c_str()));
        EXPECT_EQ(platform::SizeValue(text), shown);
    }
}

} // namespace
