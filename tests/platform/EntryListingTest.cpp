#include "support/TestSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/PseudoMounts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/vfs.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::EntryKind;
using platform::EntryRecord;
using platform::kAttrFolder;
using platform::kAttrHidden;
using platform::kAttrLink;
using platform::kAttrSystem;
using platform::kAttrVolume;
using platform::kListEverything;
using platform::kListFiles;
using testsupport::ChildChecks;
using testsupport::RunAsNobody;
using testsupport::TempTree;
using Names = std::set<std::string>;

constexpr int kNoHidden = kListEverything & ~kAttrHidden;

std::string KindName(EntryKind kind) {
    switch (kind) {
    case EntryKind::Regular:
        return "Regular";
    case EntryKind::Folder:
        return "Folder";
    case EntryKind::Special:
        return "Special";
    case EntryKind::Missing:
        return "Missing";
    }
    return "?";
}

struct Seen {
    int attr;
    EntryKind kind;
};
using Listing = std::map<std::string, Seen>;

// Lists a folder from start to end; an empty result means the start failed.
Listing ListFolder(const std::string& folder, std::string_view mask, int attrMask) {
    Listing out;
    EntryRecord rec;
    for (bool more = testsupport::StartListingAt(folder, mask, attrMask, rec); more;
         more = platform::NextEntry(rec)) {
        if (!out.emplace(rec.Name, Seen{rec.Attr, rec.Kind}).second)
            ADD_FAILURE() << "listed twice: " << testing::PrintToString(rec.Name);
    }
    platform::EndListing(rec);
    return out;
}

Names NamesOf(const Listing& listing, bool withDots = true) {
    Names names;
    for (const auto& entry : listing)
        if (withDots || (entry.first != "." && entry.first != "..")) names.insert(entry.first);
    return names;
}

// One folder holding an entry of every kind the listing tells apart.
class EntryListingTest : public testing::Test {
protected:
    void SetUp() override {
        tree.Mkdir("sub");
        tree.FileWith("sub/inner.txt", "x");
        tree.FileWith(".hidden", "h");
        tree.Mkdir(".hiddir");
        tree.FileWith("a.txt", "abc");
        tree.File("B.TXT");
        tree.File("noext");
        tree.Fifo("fifo");
        tree.Symlink("a.txt", "linkfile");
        tree.Symlink("sub", "linkdir");
        tree.Symlink("nowhere", "dangling");
        tree.File("\xff.bin");
        tree.Mkdir("d\xfe");
        tree.File("d\xfe/x");
    }
    void TearDown() override {
        platform::SetListingHook({});
        platform::SetListingAbortFlag(nullptr);
    }

    TempTree tree;
};

struct FilterCase {
    std::string mask;
    int attrMask;
    Names expected;
    bool withDots; // false: whether "." and ".." show up is not checked
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "mask " << testing::PrintToString(c.mask) << " attrs 0x" << std::hex << c.attrMask;
}

class EntryListingFilter : public EntryListingTest,
                           public testing::WithParamInterface<FilterCase> {};

TEST_P(EntryListingFilter, ListsExactlyTheMatchingEntries) {
    const FilterCase& c = GetParam();
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), c.mask, c.attrMask), c.withDots), c.expected);
}

const Names kEverything = {".",     "..",   "sub",      ".hidden", ".hiddir",  "a.txt",    "B.TXT",
                           "noext", "fifo", "linkfile", "linkdir", "dangling", "\xff.bin", "d\xfe"};
const Names kNonFolders = {".hidden", "a.txt",    "B.TXT",    "noext",
                           "fifo",    "linkfile", "dangling", "\xff.bin"};
const Names kVisibleNonFolders = {"a.txt",    "B.TXT",    "noext",   "fifo",
                                  "linkfile", "dangling", "\xff.bin"};
const Names kVisible = {"sub",      "a.txt",   "B.TXT",    "noext",    "fifo",
                        "linkfile", "linkdir", "dangling", "\xff.bin", "d\xfe"};

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryListingFilter,
    testing::Values(FilterCase{"*.*", kListEverything, kEverything, true},
                    FilterCase{"*", kListEverything, kEverything, true},
                    FilterCase{"*.*", kListFiles, kNonFolders, true},
                    FilterCase{"*.*", kNoHidden, kVisible, false},
                    FilterCase{"*.*", kListFiles & ~kAttrHidden, kVisibleNonFolders, true},
                    FilterCase{"*.*", 0, kVisibleNonFolders, true},
                    FilterCase{"*.txt", kListEverything, {"a.txt", "B.TXT"}, true},
                    FilterCase{"?.TXT", kListFiles, {"a.txt", "B.TXT"}, true},
                    FilterCase{"link*", kListEverything, {"linkfile", "linkdir"}, true},
                    FilterCase{"link*", kListFiles, {"linkfile"}, true},
                    FilterCase{".*", kListEverything, {".", "..", ".hidden", ".hiddir"}, true},
                    FilterCase{"?.bin", kListFiles, {"\xff.bin"}, true},
                    FilterCase{"no*.*", kListFiles, {"noext"}, true},
                    FilterCase{"*.nomatch", kListEverything, {}, true},
                    FilterCase{"sub/*", kListEverything, {}, true},
                    FilterCase{"*/", kListEverything, {}, true},
                    FilterCase{"", kListEverything, {}, true}));

TEST_F(EntryListingTest, EntriesCarryAttributesAndKinds) {
    const struct {
        std::string name;
        int required;
        int forbidden;
        EntryKind kind;
    } cases[] = {
        {".", kAttrFolder, kAttrLink, EntryKind::Folder},
        {"..", kAttrFolder, kAttrLink, EntryKind::Folder},
        {"sub", kAttrFolder, kAttrHidden | kAttrLink, EntryKind::Folder},
        {".hiddir", kAttrFolder | kAttrHidden, kAttrLink, EntryKind::Folder},
        {"d\xfe", kAttrFolder, kAttrHidden | kAttrLink, EntryKind::Folder},
        {".hidden", kAttrHidden, kAttrFolder | kAttrLink, EntryKind::Regular},
        {"a.txt", 0, kAttrHidden | kAttrFolder | kAttrLink, EntryKind::Regular},
        {"\xff.bin", 0, kAttrHidden | kAttrFolder | kAttrLink, EntryKind::Regular},
        {"fifo", 0, kAttrHidden | kAttrFolder | kAttrLink, EntryKind::Special},
        {"linkfile", kAttrLink, kAttrHidden | kAttrFolder, EntryKind::Regular},
        {"linkdir", kAttrFolder | kAttrLink, kAttrHidden, EntryKind::Folder},
        {"dangling", kAttrLink, kAttrHidden | kAttrFolder, EntryKind::Missing},
    };
    const Listing listing = ListFolder(tree.Path(), "*.*", kListEverything);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const auto it = listing.find(c.name);
        ASSERT_NE(it, listing.end());
        const int attr = it->second.attr;
        EXPECT_EQ(attr & c.required, c.required) << "attr 0x" << std::hex << attr;
        EXPECT_EQ(attr & (c.forbidden | kAttrSystem | kAttrVolume), 0)
            << "attr 0x" << std::hex << attr;
        EXPECT_EQ(KindName(it->second.kind), KindName(c.kind));
    }
}

TEST_F(EntryListingTest, FolderSpellings) {
    const struct {
        std::string folder;
        Names expected;
    } cases[] = {
        {tree.Path(), kNonFolders},    {tree.Path() + "/", kNonFolders},
        {tree / "sub", {"inner.txt"}}, {tree / "sub/", {"inner.txt"}},
        {tree / "d\xfe", {"x"}},       {tree / "d\xfe/", {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.folder));
        EXPECT_EQ(NamesOf(ListFolder(c.folder, "*.*", kListFiles)), c.expected);
    }
}

TEST_F(EntryListingTest, FailedStartKeepsTheName) {
    const struct {
        std::string folder;
        std::string mask;
    } cases[] = {
        {tree / "missing", "*.*"},  {tree / "a.txt", "*.*"},    {tree / "linkfile", "*.*"},
        {tree / "dangling", "*.*"}, {tree.Path(), "*.nomatch"}, {tree.Path(), "sub/*"},
        {tree.Path(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.folder) + " " + c.mask);
        EntryRecord rec;
        rec.Name = "keep-me";
        EXPECT_FALSE(testsupport::StartListingAt(c.folder, c.mask, kListEverything, rec));
        EXPECT_EQ(rec.Name, "keep-me");
        platform::EndListing(rec);
    }
}

TEST_F(EntryListingTest, EndOfListingKeepsTheLastNameAndEndsSafely) {
    EntryRecord rec;
    platform::EndListing(rec); // nothing open yet
    std::string last;
    for (bool more = testsupport::StartListingAt(tree.Path(), "*.*", kListEverything, rec); more;
         more = platform::NextEntry(rec))
        last = rec.Name;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(rec.Name, last);
    platform::EndListing(rec);
    platform::EndListing(rec);
    EXPECT_FALSE(rec.Listing.valid());

    // The record can start over once ended.
    ASSERT_TRUE(testsupport::StartListingAt(tree / "sub", "*.txt", kListEverything, rec));
    EXPECT_EQ(rec.Name, "inner.txt");
    EXPECT_FALSE(platform::NextEntry(rec));
    EXPECT_EQ(rec.Name, "inner.txt");
    platform::EndListing(rec);
}

TEST(EntryListingPermissions, NobodyCannotListAClosedFolder) {
    TempTree tree;
    tree.Mkdir("open");
    tree.File("open/f");
    tree.Mkdir("closed");
    tree.File("closed/f");
    tree.Chmod("closed", 0000);
    tree.Mkdir("noread");
    tree.File("noread/f");
    tree.Chmod("noread", 0311);
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) {
        EntryRecord rec;
        checks.Check(testsupport::StartListingAt(tree / "open", "*.*", kListFiles, rec),
                     "an open folder should list");
        checks.ExpectEq(rec.Name, std::string("f"), "name in the open folder");
        platform::EndListing(rec);
        for (const char* relText : {"closed", "closed/", "noread"}) {
            const std::string rel = relText;
            rec.Name = "keep-me";
            checks.Check(!testsupport::StartListingAt(tree / rel, "*.*", kListEverything, rec),
                         "listing '" + rel + "' should fail");
            checks.ExpectEq(rec.Name, std::string("keep-me"), "name after failing on " + rel);
            platform::EndListing(rec);
        }
    }));
}

TEST(EntryListingPseudo, KernelFileSystemsListAsEmpty) {
    const struct {
        const char* type;
        bool pseudo;
    } types[] = {{"proc", true},   {"sysfs", true},   {"ext4", false},    {"xfs", false},
                 {"btrfs", false}, {"tmpfs", false},  {"overlay", false}, {"nfs4", false},
                 {"vfat", false},  {"fuseblk", false}};
    for (const auto& t : types)
        EXPECT_EQ(platform::IsPseudoFileSystemType(t.type), t.pseudo) << t.type;

    platform::RefreshPseudoMounts();
    std::vector<std::string> pseudoFolders = {"/proc", "/proc/", "/proc/self", "/proc/self/fd"};
    struct statfs fs {};
    constexpr long kSysfsMagic = 0x62656572;
    if (::statfs("/sys", &fs) == 0 && static_cast<long>(fs.f_type) == kSysfsMagic)
        pseudoFolders.emplace_back("/sys");
    for (const std::string& folder : pseudoFolders) {
        SCOPED_TRACE(folder);
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_TRUE(platform::IsOnPseudoFileSystem(st.st_dev));
        EntryRecord rec;
        rec.Name = "keep-me";
        EXPECT_FALSE(testsupport::StartListingAt(folder, "*.*", kListEverything, rec));
        EXPECT_EQ(rec.Name, "keep-me");
        platform::EndListing(rec);
    }

    TempTree tree;
    tree.File("f");
    struct stat st {};
    ASSERT_EQ(::stat(tree.Path().c_str(), &st), 0);
    EXPECT_FALSE(platform::IsOnPseudoFileSystem(st.st_dev));
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), "*.*", kListFiles)), Names{"f"});
}

TEST_F(EntryListingTest, HookSeesEveryStart) {
    std::vector<std::pair<std::string, int>> calls;
    platform::SetListingHook(
        [&](const std::string& folder, int attrMask) { calls.emplace_back(folder, attrMask); });
    ListFolder(tree.Path(), "*.*", kListEverything);
    ListFolder(tree / "sub/", "*", kListFiles);
    ListFolder(tree / "missing", "*.*", kNoHidden);
    ListFolder(tree.Path(), "*.nomatch", 0);
    const std::vector<std::pair<std::string, int>> expected = {
        {tree.Path(), kListEverything},
        {tree / "sub/", kListFiles},
        {tree / "missing", kNoHidden},
        {tree.Path(), 0},
    };
    EXPECT_EQ(calls, expected);

    platform::SetListingHook({});
    ListFolder(tree.Path(), "*.*", kListEverything);
    EXPECT_EQ(calls, expected);
}

TEST_F(EntryListingTest, RaisedAbortFlagEndsTheListing) {
    std::atomic<bool> flag{false};
    platform::SetListingAbortFlag(&flag);
    EntryRecord rec;
    ASSERT_TRUE(testsupport::StartListingAt(tree.Path(), "*.*", kListEverything, rec));
    flag = true;
    EXPECT_FALSE(platform::NextEntry(rec));
    platform::EndListing(rec);

    // Once the flag pointer is taken away, listings run to the end again.
    platform::SetListingAbortFlag(nullptr);
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), "*.*", kListEverything)), kEverything);
}

TEST_F(EntryListingTest, AbortFlagBelongsToItsThread) {
    std::atomic<bool> raised{true};
    std::promise<void> flagSet;
    std::promise<void> mainListed;
    bool otherStarted = true;
    bool otherNext = true;
    std::thread other([&] {
        platform::SetListingAbortFlag(&raised);
        flagSet.set_value();
        mainListed.get_future().wait();
        EntryRecord rec;
        otherStarted = testsupport::StartListingAt(tree.Path(), "*.*", kListEverything, rec);
        otherNext = otherStarted && platform::NextEntry(rec);
        platform::EndListing(rec);
        platform::SetListingAbortFlag(nullptr);
    });
    flagSet.get_future().wait();
    // The other thread's raised flag does not touch this thread's listing.
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), "*.*", kListEverything)), kEverything);
    mainListed.set_value();
    other.join();
    EXPECT_FALSE(otherNext) << "the thread with the raised flag listed a second entry";
}

} // namespace
