/*
 * Checks how a folder's entries are listed, filtered and told apart, mostly on a temporary tree
 * with one entry of each kind. The upper tests go through the record interface: a start that
 * already yields the first entry, repeated steps to the next, and an end that is due after a
 * failed start too. The later ones read FolderListing and NatureOf directly, and compare a file
 * system that gives entry types with one that does not. The listing hook and the abort flag
 * outlive a single listing, so the fixture clears both after each test.
 */
#include "support/FuseMount.h"
#include "support/TestSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/PseudoMounts.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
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
using platform::EntryNature;
using platform::EntryRecord;
using platform::FolderListing;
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

// Everything but hidden entries.
constexpr int kNoHidden = kListEverything & ~kAttrHidden;

// Gives failures a readable name in place of a number. The "?" is reached only by a value outside
// the enumeration.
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

// What is kept of an entry. The record is reused from one entry to the next, so its values have to
// be copied out before stepping on.
struct Seen {
    int attr;
    EntryKind kind;
};
using Listing = std::map<std::string, Seen>;

// Lists a folder from start to end; an empty result means the start failed.
Listing ListFolder(const std::string& folder, std::string_view mask, int attrMask) {
    Listing out;
    platform::HeldFolder held;
    EntryRecord rec;
    // The start already fills in the first entry, so the body runs before the first step. Stepping
    // first would lose that entry.
    for (bool more = testsupport::StartListingAt(held, folder, mask, attrMask, rec); more;
         more = platform::NextEntry(rec)) {
        // A map alone would hide a name given twice; the flag returned by emplace brings it to
        // light.
        if (!out.emplace(rec.name, Seen{rec.attr, rec.kind}).second)
            ADD_FAILURE() << "listed twice: " << testing::PrintToString(rec.name);
    }
    platform::EndListing(rec);
    return out;
}

// Without dots, "." and ".." are dropped, for the cases that leave open whether those two show up.
Names NamesOf(const Listing& listing, bool withDots = true) {
    Names names;
    for (const auto& entry : listing)
        if (withDots || (entry.first != "." && entry.first != "..")) names.insert(entry.first);
    return names;
}

// One folder holding an entry of every kind the listing tells apart.
class EntryListingTest : public testing::Test {
protected:
    // Besides the usual kinds there are two names that are not valid UTF-8, "\xff.bin" and
    // "d\xfe", which have to pass through byte for byte, a link to a file, one to a folder and one
    // to nothing. Adding an entry here means adding it to the name sets below.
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
    // A hook may capture, and the flag pointer may point at, variables local to a test body.
    // Clearing them here covers a test that an ASSERT ended early, so a later listing does not
    // touch variables that are gone.
    void TearDown() override {
        platform::SetListingHook({});
        platform::SetListingAbortFlag(nullptr);
    }

    TempTree tree;
};

// One mask and attribute filter with the exact set of names they must let through.
struct FilterCase {
    std::string mask;
    int attrMask;
    Names expected;
    bool withDots; // false: whether "." and ".." show up is not checked
};

// The mask is quoted so that an empty one can be seen, and the attributes are shown in hex as the
// bits they are.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << "mask " << testing::PrintToString(c.mask) << " attrs 0x" << std::hex << c.attrMask;
}

// EntryListingTest is already a testing::Test, so only the parameter interface is added; deriving
// from TestWithParam would bring in a second Test base.
class EntryListingFilter : public EntryListingTest,
                           public testing::WithParamInterface<FilterCase> {};

TEST_P(EntryListingFilter, ListsExactlyTheMatchingEntries) {
    const FilterCase& c = GetParam();
    // Whole sets are compared, so an extra name fails just as a missing one does.
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), c.mask, c.attrMask), c.withDots), c.expected);
}

const Names kEverything = {".",     "..",   "sub",      ".hidden", ".hiddir",  "a.txt",    "B.TXT",
                           "noext", "fifo", "linkfile", "linkdir", "dangling", "\xff.bin", "d\xfe"};
// A link is sorted by what it leads to: "linkdir" counts as a folder and is absent, while
// "linkfile" stays, and so does "dangling", which leads to no folder.
const Names kNonFolders = {".hidden", "a.txt",    "B.TXT",    "noext",
                           "fifo",    "linkfile", "dangling", "\xff.bin"};
const Names kVisibleNonFolders = {"a.txt",    "B.TXT",    "noext",   "fifo",
                                  "linkfile", "dangling", "\xff.bin"};
// The dot entries are absent from this set, so it is used with withDots false.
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

// Each case names the bits that must be set and those that must not; a bit in neither group is
// left open. For "." and ".." that is the hidden bit.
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
    // One listing serves all the cases, as the attributes of an entry do not depend on which case
    // looks at it.
    const Listing listing = ListFolder(tree.Path(), "*.*", kListEverything);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const auto it = listing.find(c.name);
        ASSERT_NE(it, listing.end());
        const int attr = it->second.attr;
        EXPECT_EQ(attr & c.required, c.required) << "attr 0x" << std::hex << attr;
        // The system and volume bits are added to every case's forbidden ones, so no entry here
        // may carry them.
        EXPECT_EQ(attr & (c.forbidden | kAttrSystem | kAttrVolume), 0)
            << "attr 0x" << std::hex << attr;
        EXPECT_EQ(KindName(it->second.kind), KindName(c.kind));
    }
}

// A folder may be given with or without a final slash and with bytes that are not UTF-8; the
// listing has to be the same.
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

// Two sorts of failure count alike: a folder that cannot be opened, such as a file or a dangling
// link, and an open folder in which nothing fits the mask. Either way the name already in the
// record must survive.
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
        platform::HeldFolder held;
        EntryRecord rec;
        rec.name = "keep-me";
        EXPECT_FALSE(testsupport::StartListingAt(held, c.folder, c.mask, kListEverything, rec));
        EXPECT_EQ(rec.name, "keep-me");
        // Ending after a failed start is allowed, so callers need not tell the two outcomes apart.
        platform::EndListing(rec);
    }
}

TEST_F(EntryListingTest, EndOfListingKeepsTheLastNameAndEndsSafely) {
    platform::HeldFolder held;
    EntryRecord rec;
    platform::EndListing(rec); // nothing open yet
    std::string last;
    for (bool more = testsupport::StartListingAt(held, tree.Path(), "*.*", kListEverything, rec);
         more; more = platform::NextEntry(rec))
        last = rec.name;
    ASSERT_FALSE(last.empty());
    // The step that finds no more entries returns false without touching the name, so the last
    // entry can still be read from the record.
    EXPECT_EQ(rec.name, last);
    // Ended twice on purpose: the second call finds nothing open and must do no harm.
    platform::EndListing(rec);
    platform::EndListing(rec);
    EXPECT_FALSE(rec.listing.valid());

    // The record can start over once ended.
    ASSERT_TRUE(testsupport::StartListingAt(held, tree / "sub", "*.txt", kListEverything, rec));
    EXPECT_EQ(rec.name, "inner.txt");
    EXPECT_FALSE(platform::NextEntry(rec));
    EXPECT_EQ(rec.name, "inner.txt");
    platform::EndListing(rec);
}

// Runs as nobody because permission bits do not stop root, for whom the closed folders would list
// normally.
TEST(EntryListingPermissions, NobodyCannotListAClosedFolder) {
    TempTree tree;
    tree.Mkdir("open");
    tree.File("open/f");
    tree.Mkdir("closed");
    tree.File("closed/f");
    // Closed only after its file is made; with no permissions left, an owner other than root could
    // not create anything in it.
    tree.Chmod("closed", 0000);
    tree.Mkdir("noread");
    tree.File("noread/f");
    // Others are left with the execute bit alone: they may pass through the folder but not read
    // its names. Being able to enter a folder must not be taken for being able to list it.
    tree.Chmod("noread", 0311);
    EXPECT_TRUE(RunAsNobody([&](ChildChecks& checks) {
        platform::HeldFolder held;
        EntryRecord rec;
        checks.Check(testsupport::StartListingAt(held, tree / "open", "*.*", kListFiles, rec),
                     "an open folder should list");
        checks.ExpectEq(rec.name, std::string("f"), "name in the open folder");
        platform::EndListing(rec);
        for (const char* relText : {"closed", "closed/", "noread"}) {
            const std::string rel = relText;
            // Set anew in each round, so a name left by the round before cannot pass for one that
            // was kept.
            rec.name = "keep-me";
            checks.Check(
                !testsupport::StartListingAt(held, tree / rel, "*.*", kListEverything, rec),
                "listing '" + rel + "' should fail");
            checks.ExpectEq(rec.name, std::string("keep-me"), "name after failing on " + rel);
            platform::EndListing(rec);
            // Nor is it by path, as the folder list and the drive labels read.
            platform::FolderListing byPath;
            checks.Check(!byPath.OpenPath(tree / rel), "reading '" + rel + "' should fail");
        }
        // The counterpart to the failures above: the same user can read by path where the
        // permissions allow it.
        platform::FolderListing byPath;
        checks.Check(byPath.OpenPath(tree / "open"), "an open folder should be read by path");
    }));
}

// Checks the type names first, then device numbers of real mounts, then the effect on a listing.
// An ordinary folder comes last, to show that the rule does not catch everything.
TEST(EntryListingPseudo, KernelFileSystemsListAsEmpty) {
    const struct {
        const char* type;
        bool pseudo;
    } types[] = {{"proc", true},   {"sysfs", true},   {"ext4", false},    {"xfs", false},
                 {"btrfs", false}, {"tmpfs", false},  {"overlay", false}, {"nfs4", false},
                 {"vfat", false},  {"fuseblk", false}};
    for (const auto& t : types)
        EXPECT_EQ(platform::IsPseudoFileSystemType(t.type), t.pseudo) << t.type;

    // Comes before the device checks, so that they go by the mounts as they are now.
    platform::RefreshPseudoMounts();
    std::vector<std::string> pseudoFolders = {"/proc", "/proc/", "/proc/self", "/proc/self/fd"};
    struct statfs fs {};
    constexpr long kSysfsMagic = 0x62656572;
    // "/sys" joins the list only where sysfs is really mounted there; a restricted environment may
    // have something else in its place.
    if (::statfs("/sys", &fs) == 0 && static_cast<long>(fs.f_type) == kSysfsMagic)
        pseudoFolders.emplace_back("/sys");
    for (const std::string& folder : pseudoFolders) {
        SCOPED_TRACE(folder);
        struct stat st {};
        // stat follows links, so "/proc/self", itself a link, gives the device of the folder it
        // leads to.
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_TRUE(platform::IsOnPseudoFileSystem(st.st_dev));
        platform::HeldFolder held;
        EntryRecord rec;
        rec.name = "keep-me";
        // These folders do have entries, yet the start fails just as it does for a folder with no
        // match, and the name is kept in the same way.
        EXPECT_FALSE(testsupport::StartListingAt(held, folder, "*.*", kListEverything, rec));
        EXPECT_EQ(rec.name, "keep-me");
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
    // Captures the local vector by reference, so the hook must not be called after this test; it
    // is taken away below.
    platform::SetListingHook(
        [&](const std::string& folder, int attrMask) { calls.emplace_back(folder, attrMask); });
    ListFolder(tree.Path(), "*.*", kListEverything);
    ListFolder(tree / "sub/", "*", kListFiles);
    ListFolder(tree / "missing", "*.*", kNoHidden);
    ListFolder(tree.Path(), "*.nomatch", 0);
    // The hook is told about a start before its outcome matters: the missing folder and the mask
    // without a match are both here. The folder comes as the caller spelled it, with the final
    // slash of "sub/" kept.
    const std::vector<std::pair<std::string, int>> expected = {
        {tree.Path(), kListEverything},
        {tree / "sub/", kListFiles},
        {tree / "missing", kNoHidden},
        {tree.Path(), 0},
    };
    EXPECT_EQ(calls, expected);

    platform::SetListingHook({});
    ListFolder(tree.Path(), "*.*", kListEverything);
    // The listing after the hook was removed added no call.
    EXPECT_EQ(calls, expected);
}

TEST_F(EntryListingTest, RaisedAbortFlagEndsTheListing) {
    std::atomic<bool> flag{false};
    // The address is handed over, not the value, so raising the flag later is seen by a listing
    // already under way.
    platform::SetListingAbortFlag(&flag);
    platform::HeldFolder held;
    EntryRecord rec;
    ASSERT_TRUE(testsupport::StartListingAt(held, tree.Path(), "*.*", kListEverything, rec));
    flag = true;
    // The folder has more entries to give, so this false comes from the flag and not from the end
    // of the listing.
    EXPECT_FALSE(platform::NextEntry(rec));
    platform::EndListing(rec);

    // Once the flag pointer is taken away, listings run to the end again.
    platform::SetListingAbortFlag(nullptr);
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), "*.*", kListEverything)), kEverything);
}

// Two promises fix the order: the other thread sets its raised flag, this thread then lists in
// full, and only afterwards does the other one list. The full listing is thus sure to run while
// the other flag is up.
TEST_F(EntryListingTest, AbortFlagBelongsToItsThread) {
    std::atomic<bool> raised{true};
    std::promise<void> flagSet;
    std::promise<void> mainListed;
    // Both start as true, the failing value, so the last check can pass only if the thread really
    // stored its result.
    bool otherStarted = true;
    bool otherNext = true;
    std::thread other([&] {
        platform::SetListingAbortFlag(&raised);
        flagSet.set_value();
        mainListed.get_future().wait();
        platform::HeldFolder held;
        EntryRecord rec;
        otherStarted = testsupport::StartListingAt(held, tree.Path(), "*.*", kListEverything, rec);
        // The flag may stop the listing at the start or at the first step; either one leaves this
        // false.
        otherNext = otherStarted && platform::NextEntry(rec);
        platform::EndListing(rec);
        // The pointer is withdrawn by the thread that set it, before that thread ends.
        platform::SetListingAbortFlag(nullptr);
    });
    flagSet.get_future().wait();
    // The other thread's raised flag does not touch this thread's listing.
    EXPECT_EQ(NamesOf(ListFolder(tree.Path(), "*.*", kListEverything)), kEverything);
    mainListed.set_value();
    // Joining makes the thread's plain bool results visible here, and ends its use of the locals
    // it captured.
    other.join();
    EXPECT_FALSE(otherNext) << "the thread with the raised flag listed a second entry";
}

// Every entry a FolderListing gives, by name, with its listed type; a name
// given twice is a failure.
std::map<std::string, unsigned char> ReadAll(FolderListing& listing) {
    std::map<std::string, unsigned char> out;
    FolderListing::Entry entry{};
    // The map makes its own string of each name, so nothing kept here points into the entry that
    // the next read fills again.
    while (listing.Next(entry))
        if (!out.emplace(entry.name, entry.type).second)
            ADD_FAILURE() << "read twice: " << testing::PrintToString(std::string(entry.name));
    return out;
}

// Leaves only the names, so a reading can be compared with the same sets as a filtered listing.
Names KeysOf(const std::map<std::string, unsigned char>& read) {
    Names names;
    for (const auto& entry : read)
        names.insert(entry.first);
    return names;
}

TEST_F(EntryListingTest, FolderListingReadsEveryEntryOnceFromAPathOrAKeptDescriptor) {
    FolderListing byPath;
    ASSERT_TRUE(byPath.OpenPath(tree.Path()));
    const auto read = ReadAll(byPath);
    EXPECT_EQ(KeysOf(read), kEverything) << "hidden entries, \".\" and \"..\" included";
    EXPECT_EQ(read.at("sub"), DT_DIR);
    // At this level a link is reported as a link, even one to a folder. Following it is left to
    // NatureOf.
    EXPECT_EQ(read.at("linkdir"), DT_LNK);
    EXPECT_EQ(read.at("a.txt"), DT_REG);
    byPath.reset();
    EXPECT_FALSE(byPath.valid());

    // A descriptor the caller keeps: read again only once rewound, and
    // still open when the listing ends.
    const platform::UniqueFd kept(::open(tree.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(kept.valid());
    FolderListing byFd;
    ASSERT_TRUE(byFd.Open(kept.get(), false));
    EXPECT_EQ(ReadAll(byFd), read);
    // The second argument asks for a rewind. Without it, reading goes on from where the descriptor
    // stands, which is the end after the full read above; opening still succeeds.
    ASSERT_TRUE(byFd.Open(kept.get(), false));
    EXPECT_TRUE(ReadAll(byFd).empty()) << "not rewound: the descriptor is at its end";
    ASSERT_TRUE(byFd.Open(kept.get(), true));
    EXPECT_EQ(ReadAll(byFd), read);
    byFd.reset();
    struct stat st {};
    // fstat works only on an open descriptor, so success shows that the reset left it alone.
    EXPECT_EQ(::fstat(kept.get(), &st), 0) << "the kept descriptor was closed";

    // What cannot be listed.
    FolderListing none;
    EXPECT_FALSE(none.Open(-1, false));
    // The fifo matters here: opening one for reading waits for a writer, so the test would hang if
    // the open did not insist on a folder.
    for (const std::string& path : {tree / "missing", tree / "a.txt", tree / "linkfile",
                                    tree / "dangling", tree / "fifo", std::string()}) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_FALSE(none.OpenPath(path));
        EXPECT_FALSE(none.valid());
        FolderListing::Entry e{};
        // Reading from a listing that never opened ends at once, as an empty one would.
        EXPECT_FALSE(none.Next(e));
    }
    // Through a link to a folder, as any program opens it.
    ASSERT_TRUE(none.OpenPath(tree / "linkdir"));
    EXPECT_EQ(KeysOf(ReadAll(none)), (Names{".", "..", "inner.txt"}));
}

// What NatureOf answers for each kind of entry, whether the listing gave its
// type or the file system gave none (DT_UNKNOWN): the answer is the same.
TEST_F(EntryListingTest, NatureOfALinkOrAnUnknownTypeIsAskedAndTheSameEitherWay) {
    const struct {
        std::string name;
        EntryKind kind;
        bool link;
    } cases[] = {
        {"sub", EntryKind::Folder, false},        {".hiddir", EntryKind::Folder, false},
        {"a.txt", EntryKind::Regular, false},     {".hidden", EntryKind::Regular, false},
        {"fifo", EntryKind::Special, false},      {"linkdir", EntryKind::Folder, true},
        {"linkfile", EntryKind::Regular, true},   {"dangling", EntryKind::Missing, true},
        {"not-there", EntryKind::Missing, false}, {"\xff.bin", EntryKind::Regular, false},
    };
    FolderListing listing;
    ASSERT_TRUE(listing.OpenPath(tree.Path()));
    const auto listed = ReadAll(listing);
    // O_PATH gives a descriptor that names can be looked up against but that cannot be read as a
    // listing, so NatureOf has to manage with lookups alone.
    const platform::UniqueFd folder(::open(tree.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const auto it = listed.find(c.name);
        // A name that was not listed has no type of its own and takes the unknown one.
        const unsigned char type =
            it == listed.end() ? static_cast<unsigned char>(DT_UNKNOWN) : it->second;
        // A link's type does not say what it leads to, and an unknown type says nothing, so both
        // need a lookup. The other types settle the kind by themselves.
        EXPECT_EQ(platform::KindNeedsAsking(type), c.link || type == DT_UNKNOWN);
        // Each entry is asked about twice, once with its listed type and once as if the file
        // system had given none.
        for (const unsigned char given : {type, static_cast<unsigned char>(DT_UNKNOWN)}) {
            const EntryNature nature = platform::NatureOf(folder.get(), c.name.c_str(), given);
            EXPECT_EQ(KindName(nature.kind), KindName(c.kind)) << "type " << int(given);
            EXPECT_EQ(nature.link, c.link) << "type " << int(given);
        }
    }
    // A folder, a regular file and the special kinds are settled by their type, which spares a
    // lookup per entry.
    for (const unsigned char type : {DT_REG, DT_DIR, DT_FIFO, DT_SOCK, DT_CHR, DT_BLK})
        EXPECT_FALSE(platform::KindNeedsAsking(type)) << int(type);
}

// A file system that lists no types: the listing asks about every entry and
// tells them apart as it does where the types are given.
TEST_F(EntryListingTest, AFileSystemThatGivesNoTypesListsAsOneThatDoes) {
    // Serves the same tree a second time with its types withheld, so the two listings can differ
    // only in how the kinds were found out.
    testsupport::FuseMount mount(
        tree.Path(),
        {.hangPattern = {}, .followLinks = false, .delayMicroseconds = 0, .unknownTypes = true});
    SKIP_WITHOUT_MOUNT(mount);
    FolderListing raw;
    ASSERT_TRUE(raw.OpenPath(mount.Path()));
    const auto types = ReadAll(raw);
    ASSERT_EQ(KeysOf(types), kEverything);
    for (const auto& [name, type] : types) {
        // "." and ".." are let off, so a type given for these two does not fail the test.
        if (name != "." && name != "..") {
            EXPECT_EQ(type, DT_UNKNOWN) << name;
        }
    }

    const Listing there = ListFolder(tree.Path(), "*.*", kListEverything);
    Listing through = ListFolder(mount.Path(), "*.*", kListEverything);
    // Has to hold before the loop below, where at() would throw for a name missing from the second
    // listing.
    ASSERT_EQ(NamesOf(through), NamesOf(there));
    for (const auto& [name, seen] : there) {
        if (name == "..") continue; // the mount point's parent, not the tree's
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_EQ(through.at(name).attr, seen.attr);
        EXPECT_EQ(KindName(through.at(name).kind), KindName(seen.kind));
    }
}

} // namespace
