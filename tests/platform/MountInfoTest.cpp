// The one reader of the kernel's mount table, which both the drive list and
// the check for kernel file systems use: odd lines, escapes, and the real
// table of the machine the tests run on.
#include "support/TestSupport.h"

#include "platform/system/MountInfo.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Found by GoogleTest next to the type.
void PrintTo(const MountInfoLine& m, std::ostream* os) {
    *os << "{" << m.device << " root " << testing::PrintToString(m.root) << " at "
        << testing::PrintToString(m.mountPoint) << " type " << testing::PrintToString(m.type)
        << " source " << testing::PrintToString(m.source) << "}";
}

} // namespace platform

namespace {

using platform::MountInfoLine;
using testsupport::TempTree;

struct LineCase {
    // Also used as the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string line;
    // Empty when the line must be refused as a whole; there is no partly filled result.
    std::optional<MountInfoLine> expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name << ": " << testing::PrintToString(c.line);
}

class ParseMountInfoLine : public testing::TestWithParam<LineCase> {};

// The comparison covers the whole optional, so a refused line and a wrong field both fail here.
TEST_P(ParseMountInfoLine, GivesTheUnescapedFields) {
    const LineCase& c = GetParam();
    EXPECT_EQ(platform::ParseMountInfoLine(c.line), c.expected);
}

// The third, fourth and fifth fields are device, root and mount point; type and source follow a
// lone "-" after any number of optional fields. An escape is a backslash with three octal digits:
// \040 is 4 * 8 = 32, a blank. \400 would be 256, too large for a byte, and \12 has only two
// digits, so both stay as written. In EmptySource the two blanks after tmpfs enclose an empty
// field, so a splitter that merges blanks would take "rw" for the source.
const LineCase kLineCases[] = {
    {"OneOptionalField",
     "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
     MountInfoLine{"98:0", "/mnt1", "/mnt/parent", "ext3", "/dev/root"}},
    {"NoOptionalFields", "20 1 8:1 / / rw - ext4 /dev/sda1 rw",
     MountInfoLine{"8:1", "/", "/", "ext4", "/dev/sda1"}},
    {"SeveralOptionalFields",
     "25 20 0:22 / /mnt rw shared:1 master:2 propagate_from:3 unbindable - tmpfs tmpfs rw",
     MountInfoLine{"0:22", "/", "/mnt", "tmpfs", "tmpfs"}},
    {"NoSuperBlockOptions", "20 1 8:1 / /mnt rw - ext4 /dev/sda1",
     MountInfoLine{"8:1", "/", "/mnt", "ext4", "/dev/sda1"}},
    {"EscapedBlankTabNewlineBackslash",
     "30 20 8:2 /a\\040b /mnt/a\\040b\\011c\\012d\\134e rw - vfat /dev/my\\040disk rw",
     MountInfoLine{"8:2", "/a b", "/mnt/a b\tc\nd\\e", "vfat", "/dev/my disk"}},
    {"EscapeAtTheEndOfAField", "30 20 8:2 / /mnt/end\\040 rw - ext4 /dev/sda2 rw",
     MountInfoLine{"8:2", "/", "/mnt/end ", "ext4", "/dev/sda2"}},
    {"EscapedSource", "82 20 0:52 / /net rw - cifs //server/My\\040Share rw",
     MountInfoLine{"0:52", "/", "/net", "cifs", "//server/My Share"}},
    {"WhatIsNoEscapeStaysAsItIs", "30 20 8:2 / /m/\\400\\x41\\9\\ rw - ext4 /dev/sda2\\12 rw",
     MountInfoLine{"8:2", "/", "/m/\\400\\x41\\9\\", "ext4", "/dev/sda2\\12"}},
    {"BytesThatAreNoUtf8", "30 20 8:2 / /mnt/caf\xe9 rw - ext4 /dev/sda2 rw",
     MountInfoLine{"8:2", "/", "/mnt/caf\xe9", "ext4", "/dev/sda2"}},
    // A "-" before the options is a root or a mount point, not the separator.
    {"DashAsRootAndMountPoint", "20 1 8:1 - - rw - ext4 /dev/sda1 rw",
     MountInfoLine{"8:1", "-", "-", "ext4", "/dev/sda1"}},
    {"EmptySource", "40 20 0:60 / /mnt rw - tmpfs  rw",
     MountInfoLine{"0:60", "/", "/mnt", "tmpfs", ""}},
    {"NoSeparator", "20 1 8:1 / / rw ext4 /dev/sda1 rw", std::nullopt},
    {"SeparatorOnlyAmongTheFirstFields", "20 1 8:1 - /mnt rw", std::nullopt},
    {"NothingAfterTheSeparator", "20 1 8:1 / /mnt rw -", std::nullopt},
    {"TypeButNoSource", "20 1 8:1 / /mnt rw - ext4", std::nullopt},
    {"ShortLine", "20 1 8:1 /", std::nullopt},
    {"EmptyLine", "", std::nullopt},
    {"SeparatorGluedToAField", "20 1 8:1 / /mnt rw -ext4 /dev/sda1 rw", std::nullopt},
};

// Names each test after its row instead of a number, so a row can be picked with a filter and
// reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(Lines, ParseMountInfoLine, testing::ValuesIn(kLineCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ParseDeviceNumber, ReadsMajorAndMinor) {
    EXPECT_EQ(platform::ParseDeviceNumber("8:1"), makedev(8, 1));
    EXPECT_EQ(platform::ParseDeviceNumber("0:21"), makedev(0, 21));
    // 1048575 is 2^20 - 1, a minor number that fills 20 bits; code that packs the minor into 8
    // bits would fail here.
    EXPECT_EQ(platform::ParseDeviceNumber("259:1048575"), makedev(259, 1048575));
    // Both numbers and the colon are required; a missing half does not count as 0.
    for (const char* bad : {"", "8", "8:", ":1", "x:1", "8-1"})
        EXPECT_EQ(platform::ParseDeviceNumber(bad), std::nullopt) << bad;
}

TEST(ReadMountInfo, KeepsTheLinesThatParseInOrder) {
    TempTree tree;
    // Five lines, of which "garbage" and the empty one must be skipped without ending the read.
    // The last one has an escape, an optional field and no final newline, so it also checks that
    // the end of the file closes a line.
    const std::string file = tree.FileWith(
        "mountinfo", "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                     "garbage\n"
                     "\n"
                     "21 20 0:21 / /proc rw - proc proc rw\n"
                     "22 20 0:22 / /my\\040mnt rw shared:5 - tmpfs tmpfs rw"); // no final newline
    const std::vector<MountInfoLine> lines = platform::ReadMountInfo(file);
    // Must stop the test on failure, because the lines below index up to 2.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].mountPoint, "/");
    EXPECT_EQ(lines[1].type, "proc");
    EXPECT_EQ(lines[2].mountPoint, "/my mnt");

    // A file that cannot be opened gives an empty list, the same result as a table with no usable
    // line.
    EXPECT_TRUE(platform::ReadMountInfo(tree / "missing").empty());
}

// Every line the kernel writes parses, and "/" is among them. Read from a
// copy, so mounts made meanwhile change nothing.
TEST(ReadMountInfo, ParsesEveryLineOfThisMachine) {
    std::ifstream in(platform::kOwnMountInfo);
    ASSERT_TRUE(in) << platform::kOwnMountInfo;
    std::string text;
    std::size_t count = 0;
    // Counts every line, parsable or not. The count is what the parsed list is measured against,
    // so a single refused line makes the sizes differ.
    for (std::string line; std::getline(in, line); ++count)
        text += line + "\n";
    TempTree tree;
    const std::vector<MountInfoLine> lines =
        platform::ReadMountInfo(tree.FileWith("mountinfo", text));
    // The reader drops lines it cannot parse without a word, so only this count reveals one; the
    // copied table is printed to help find it.
    EXPECT_EQ(lines.size(), count) << text;
    bool root = false;
    for (const MountInfoLine& m : lines) {
        // Keeps a match once found, since "/" may stand anywhere in the table and be followed by
        // other mounts.
        root = root || m.mountPoint == "/";
        EXPECT_TRUE(platform::ParseDeviceNumber(m.device).has_value()) << m.device;
    }
    EXPECT_TRUE(root);
}

} // namespace
