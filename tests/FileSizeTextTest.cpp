/*
 * Builds a tree of files, links, folders and FIFOs, then compares the size text, the numeric size
 * and the parsed text of each path with a table. The tables run in a child process, once as the
 * current user and once as nobody, since the permission cases only show up for a user whom the
 * file modes bind. Another test holds the entry overload to the path overload, and the parser also
 * gets texts of its own.
 */
#include "TestSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/FileSize.h"
#include "search/FileSizeText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ChildChecks;
using testsupport::RunAsNobody;
using testsupport::RunInChild;
using testsupport::TempTree;

// This is -1 read as an unsigned 32-bit number. In the tables it goes with size -1, and being
// above 2147483647 it has no SizeValue.
const std::string kUnreadable = "4294967295";
constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

struct SizeCase {
    std::string rel;
    std::string text;                  // FileSizeText
    std::int64_t size;                 // ReadableFileSize
    std::optional<std::int32_t> value; // SizeValue of the text
};

// Every check runs in a child process: a FIFO without a writer must never be
// opened, and if it were, the child's watchdog turns the hang into a failure.
void CheckSizes(const TempTree& tree, const std::vector<SizeCase>& cases, ChildChecks& checks) {
    for (const SizeCase& c : cases) {
        const std::string path = tree / c.rel;
        const std::string text = FileSizeText(path);
        checks.expectEq(text, c.text, "FileSizeText(" + c.rel + ")");
        checks.expectEq(platform::ReadableFileSize(path), c.size,
                        "ReadableFileSize(" + c.rel + ")");
        // Parses the text just returned, not c.text, so a wrong text can fail here as well.
        checks.expectEq(SizeValue(text), c.value, "SizeValue(FileSizeText(" + c.rel + "))");
    }
}

// The entry overload must agree with the path overload for every entry.
void CheckEntriesAgree(const TempTree& tree, ChildChecks& checks) {
    platform::EntryRecord rec;
    bool more = platform::StartListing(tree.path(), "*.*", platform::kListEverything, rec);
    // Without this check a failed listing would skip the loop and pass.
    checks.check(more, "listing the tree root failed");
    for (; more; more = platform::NextEntry(rec)) {
        if (rec.Name == "." || rec.Name == "..") continue;
        // Compares the overloads only with each other; the right values are pinned by the SizeCase
        // tables.
        checks.expectEq(FileSizeText(rec), FileSizeText(tree / rec.Name),
                        "FileSizeText of entry " + rec.Name);
    }
    platform::EndListing(rec);
}

class FileSizeTextTest : public testing::Test {
protected:
    void SetUp() override {
        tree.file("empty", 0);
        tree.fileWith("ten", "0123456789");
        // The next three sizes surround the 32-bit limits: the largest signed value, one more, and
        // 4294967396, which cut to 32 bits would read as 100.
        tree.file("max", 2147483647);
        tree.file("over", 2147483648LL);
        tree.file("huge", 4 * kGiB + 100);
        tree.symlink("ten", "link");
        tree.symlink("nowhere", "dangling");
        tree.mkdir("folder");
        tree.fifo("fifo", 0644);
        // Modes 0000 and 0200 give nobody read permission, but root would read such files anyway.
        tree.fileWith("secret", "0123456789", 0000);
        tree.fileWith("writeonly", "0123456789", 0200);
        tree.symlink("secret", "link-to-secret");
        tree.fifo("closed-fifo", 0000);
        tree.mkdir("locked");
        tree.fileWith("locked/inner", "0123456789");
        // Must come after locked/inner is created, because an ordinary user cannot add a file to a
        // folder with mode 0000.
        tree.chmod("locked", 0000);
    }

    TempTree tree;
};

// Links are followed: "link" gives the 10 bytes of its target, not the 3 of the stored name "ten".
TEST_F(FileSizeTextTest, ReadsSizesInFull) {
    const std::vector<SizeCase> cases = {
        {"empty", "0", 0, 0},
        {"ten", "10", 10, 10},
        {"max", "2147483647", 2147483647, 2147483647},
        {"over", "2147483648", 2147483648LL, std::nullopt},
        {"huge", "4294967396", 4 * kGiB + 100, std::nullopt},
        {"link", "10", 10, 10},
        {"dangling", kUnreadable, -1, std::nullopt},
        {"does-not-exist", kUnreadable, -1, std::nullopt},
        {"folder", kUnreadable, -1, std::nullopt},
        {"fifo", "0", 0, 0},
    };
    EXPECT_TRUE(RunInChild([&](ChildChecks& checks) { CheckSizes(tree, cases, checks); }));
}

// The two FIFOs differ only in mode, so permission decides between 0 and -1. For locked/inner it
// is the folder that blocks access.
TEST_F(FileSizeTextTest, NobodyGetsNoSizeForWhatItCannotRead) {
    const std::vector<SizeCase> cases = {
        {"ten", "10", 10, 10}, // the child does reach the tree
        {"fifo", "0", 0, 0},
        {"secret", kUnreadable, -1, std::nullopt},
        {"writeonly", kUnreadable, -1, std::nullopt},
        {"link-to-secret", kUnreadable, -1, std::nullopt},
        {"closed-fifo", kUnreadable, -1, std::nullopt},
        {"locked/inner", kUnreadable, -1, std::nullopt},
    };
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) { CheckSizes(tree, cases, checks); }));
}

TEST_F(FileSizeTextTest, EntryOverloadAgreesWithPath) {
    EXPECT_TRUE(RunInChild([&](ChildChecks& checks) { CheckEntriesAgree(tree, checks); }));
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) { CheckEntriesAgree(tree, checks); }));
}

// A leading $ marks hexadecimal: $1F4 is 256 + 240 + 4 = 500. A value past the signed range gives
// no result instead of wrapping.
TEST(SizeValue, ReadsSignedThirtyTwoBitText) {
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"10", 10},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {kUnreadable, std::nullopt},
        {"$1F4", 500},
        {"", std::nullopt},
        {"1.000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeValue(c.text), c.value) << c.text;
}

} // namespace
