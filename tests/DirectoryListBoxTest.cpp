// The folder list on a temporary tree: what it shows, how folders are opened,
// what it refuses, and the folder it remembers for each drive.
#include "TestSupport.h"

#include "platform/widgets/TDirectoryListBox.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::TDirectoryListBox;
using testsupport::ChildChecks;
using testsupport::TempTree;

// One row of the list boiled down to plain values. The defaulted comparison lets a test check the
// whole list, order included, with a single EXPECT_EQ.
struct Entry {
    std::string text; // as shown, UTF-8
    // The raw bytes of the path, not the shown text: the folder shown with a mark for its odd byte
    // still has the single byte 0xE9 here.
    std::string path;
    // 0 for the drive's root and one more for each level below it, so the subfolders of the opened
    // folder sit one deeper than that folder.
    int depth;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails; the quoted strings
// make stray blanks and odd bytes visible in the message.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << testing::PrintToString(e.text) << " " << testing::PrintToString(e.path) << " depth "
        << e.depth;
}

std::vector<Entry> Entries(const TDirectoryListBox& list) {
    std::vector<Entry> out;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        // Fetched as a byte array because a Linux file name need not be valid UTF-8, and a trip
        // through QString could change its bytes.
        const QByteArray path = item->data(TDirectoryListBox::kPathRole).toByteArray();
        out.push_back({item->text().toStdString(), path.toStdString(),
                       item->data(TDirectoryListBox::kDepthRole).toInt()});
    }
    return out;
}

// The match is exact, so "Alpha" and "alpha" are different rows. A missing entry records a failure
// but does not end the test: the caller carries on with -1, which as a current row means no row at
// all.
int RowOf(const TDirectoryListBox& list, const std::string& text) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text().toStdString() == text) return row;
    ADD_FAILURE() << "no entry " << text;
    return -1;
}

// Gives an empty string when no row is current, so a lost highlight shows up as a failed
// comparison instead of a null dereference.
std::string CurrentPath(const TDirectoryListBox& list) {
    const QListWidgetItem* item = list.currentItem();
    return item ? item->data(TDirectoryListBox::kPathRole).toByteArray().toStdString() : "";
}

// A byte that is not UTF-8 is shown as a mark with its value, so that
// "caf\xe9" and "caf\xe8" do not look alike.
const std::string kByteE9 = "\u27E8\\xE9\u27E9";

// "c" and "d" are drives of their own (RAM drives in a fixture mountinfo).
class DirectoryListBoxTest : public testing::Test {
protected:
    void SetUp() override {
        // The names cover the sorting and display cases: two that differ only in case, a dot
        // folder, and one whose last byte is not valid UTF-8. "beta" is nested deep enough to tell
        // a path row from a subfolder row.
        for (const char* name :
             {"c/top/beta/inner/x", "c/top/Alpha", "c/top/alpha", "c/top/.hidden", "c/top/Zed",
              "c/top/caf\xe9", "d/sub", "elsewhere"})
            tree.Mkdir(name);
        // A plain file and, below, a link to nothing: neither may appear in the list, while the
        // link that leads to a folder must.
        tree.File("c/top/gamma");
        tree.Symlink("beta", "c/top/link-to-beta");
        tree.Symlink("nowhere", "c/top/dangling");
        tree.Mkdir("sys-root");
        // In each line the fifth field is the mount point: "/", then c, then d. A folder under
        // neither c nor d, such as "elsewhere", therefore belongs to the drive "/".
        tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                   "30 20 0:60 / " +
                                       c +
                                       " rw - tmpfs tmpfs rw\n"
                                       "31 20 0:61 / " +
                                       d + " rw - tmpfs tmpfs rw\n");
    }

    platform::DriveSources Sources() const { return {tree / "mountinfo", tree / "sys-root"}; }

    // Must stay declared before the paths below: members are initialised in declaration order, and
    // those paths are built from the tree.
    TempTree tree;
    const std::string c = tree / "c";
    const std::string d = tree / "d";
    const std::string top = c + "/top";
};

TEST_F(DirectoryListBoxTest, ShowsRootPathAndSortedVisibleSubfolders) {
    TDirectoryListBox list(Sources());
    list.SetDirectory(top);
    EXPECT_EQ(list.Drive(), c);
    // Sorting ignores case, with "Alpha" ahead of "alpha" as the tie-break, so "Zed" comes last
    // instead of before the lower-case names. "gamma", ".hidden" and "dangling" are absent.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{
                                 {c, c, 0},
                                 {"top", top, 1},
                                 {"Alpha", top + "/Alpha", 2},
                                 {"alpha", top + "/alpha", 2},
                                 {"beta", top + "/beta", 2},
                                 {"caf" + kByteE9, top + "/caf\xe9", 2},
                                 {"link-to-beta", top + "/link-to-beta", 2},
                                 {"Zed", top + "/Zed", 2},
                             }));
    // The highlight is on the opened folder itself, row 1, and not on its first subfolder.
    EXPECT_EQ(list.currentRow(), 1);

    list.SetDirectory(top + "/beta/inner");
    // Above the opened folder only the path to it is listed, so the siblings of "beta" have gone.
    // "inner" is now row 3: c, top, beta, inner.
    EXPECT_EQ(Entries(list), (std::vector<Entry>{
                                 {c, c, 0},
                                 {"top", top, 1},
                                 {"beta", top + "/beta", 2},
                                 {"inner", top + "/beta/inner", 3},
                                 {"x", top + "/beta/inner/x", 4},
                             }));
    EXPECT_EQ(list.currentRow(), 3);
}

TEST_F(DirectoryListBoxTest, SetDirectoryTakesTheDriveHoldingItAndMakesItTheWorkingFolder) {
    TDirectoryListBox list(Sources());
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    const std::string elsewhere = tree / "elsewhere";
    list.SetDirectory(elsewhere);
    EXPECT_EQ(list.Directory(), elsewhere);
    EXPECT_EQ(list.Drive(), "/");
    EXPECT_EQ(platform::WorkingFolder(), elsewhere);
    // Fatal on purpose, since item(0) of an empty list is null and the next check dereferences it.
    ASSERT_GT(list.count(), 0);
    EXPECT_EQ(list.item(0)->text().toStdString(), "/");
    EXPECT_EQ(CurrentPath(list), elsewhere);
    EXPECT_EQ(changed.count(), 1);

    // Relative to the working folder, and cleaned up.
    list.SetDirectory("../c/top/./beta/");
    // The previous step left "elsewhere" as the working folder, so ".." is the tree's root and the
    // text resolves to c/top/beta, without the "." and the closing slash.
    EXPECT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(list.Drive(), c);
    EXPECT_EQ(changed.count(), 2);

    list.SetDirectory(top + "/beta");
    // Setting the folder that is already open raises no signal, so the count stays at 2.
    EXPECT_EQ(changed.count(), 2);

    // A folder that is not there is still taken: the search will say so.
    list.SetDirectory(c + "/gone");
    EXPECT_EQ(list.Directory(), c + "/gone");
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{c, c, 0}, {"gone", c + "/gone", 1}}));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(DirectoryListBoxTest, DoubleClickOpens) {
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top);
    // Created after the folder is set, so the spy counts just what the mouse causes.
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    const QPoint at = list.visualItemRect(list.item(RowOf(list, "beta"))).center();
    // A real double click begins with a single one. The count of 1 at the end shows that the pair
    // opens the folder once.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(platform::WorkingFolder(), top + "/beta");
    EXPECT_EQ(CurrentPath(list), top + "/beta");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DirectoryListBoxTest, EnterAndReturnOpenTheHighlightedEntry) {
    // Qt reports the main key and the keypad key as different codes, so each gets a round with a
    // fresh list.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        TDirectoryListBox list(Sources());
        list.show();
        list.SetDirectory(top);
        QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);

        list.setCurrentRow(RowOf(list, "link-to-beta"));
        QTest::keyClick(&list, key);
        // The path keeps the link's own name and is not resolved to "beta"; the next row, "inner",
        // shows that the link's target was listed all the same.
        EXPECT_EQ(list.Directory(), top + "/link-to-beta") << key;
        EXPECT_EQ(CurrentPath(list), top + "/link-to-beta") << key;
        EXPECT_EQ(list.item(list.currentRow() + 1)->text().toStdString(), "inner") << key;

        // Up the path, to the drive's root.
        list.setCurrentRow(0);
        QTest::keyClick(&list, key);
        EXPECT_EQ(list.Directory(), c) << key;
        EXPECT_EQ(platform::WorkingFolder(), c) << key;
        EXPECT_EQ(list.currentRow(), 0) << key;
        EXPECT_EQ(changed.count(), 2) << key;
    }
}

TEST_F(DirectoryListBoxTest, ClicksAndArrowKeysOnlyMoveTheHighlight) {
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top);
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    // "Zed" is the last row, 7, so Up goes to 6 and Down returns to 7 without running off the
    // list.
    const int zed = RowOf(list, "Zed");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(zed)).center());
    EXPECT_EQ(list.currentRow(), zed);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.currentRow(), zed - 1);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), zed);
    EXPECT_EQ(list.Directory(), top);
    EXPECT_EQ(platform::WorkingFolder(), top);
    EXPECT_EQ(changed.count(), 0);
}

// Root enters and lists everything, so these run as an unprivileged user.
TEST_F(DirectoryListBoxTest, UnreadableFolderShowsNoSubfoldersAndIsNotEntered) {
    // The inner folder has to exist before the permissions are taken away; it is the entry that
    // would show up if the locked folder could be listed.
    tree.Mkdir("c/top/locked/inside");
    tree.Chmod("c/top/locked", 0);
    const std::string locked = top + "/locked";
    EXPECT_TRUE(testsupport::RunAsNobody([&](ChildChecks& checks) {
        TDirectoryListBox list(Sources());
        list.SetDirectory(locked);
        checks.ExpectEq(list.Directory(), locked, "set directly");
        // Three rows are c, "top" and "locked" itself; "inside" is missing.
        checks.ExpectEq(list.count(), 3, "entries of the locked folder");

        list.SetDirectory(top);
        QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
        list.setCurrentRow(RowOf(list, "locked"));
        // Unlike SetDirectory above, which took the locked folder as given, opening by key is
        // refused: folder, working folder and highlight all stay, and no signal is raised.
        QTest::keyClick(&list, Qt::Key_Return);
        checks.ExpectEq(list.Directory(), top, "after opening the locked folder");
        checks.ExpectEq(platform::WorkingFolder(), top, "working folder");
        checks.ExpectEq(CurrentPath(list), locked, "highlight stays");
        checks.ExpectEq(static_cast<int>(changed.count()), 0, "changes");
    }));
}

TEST_F(DirectoryListBoxTest, SetDriveReturnsToTheLastFolderOfThatDrive) {
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top + "/beta");
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);

    ASSERT_TRUE(list.SetDrive(d));
    // No folder of this drive has been opened yet, so the list starts at its mount point.
    EXPECT_EQ(list.Directory(), d);
    EXPECT_EQ(list.Drive(), d);
    EXPECT_EQ(platform::WorkingFolder(), d);
    list.setCurrentRow(RowOf(list, "sub"));
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(list.Directory(), d + "/sub");

    ASSERT_TRUE(list.SetDrive(c));
    EXPECT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(platform::WorkingFolder(), top + "/beta");
    ASSERT_TRUE(list.SetDrive(d));
    EXPECT_EQ(list.Directory(), d + "/sub");
    // One change for each move: to d, into "sub", back to c, back to d.
    EXPECT_EQ(changed.count(), 4);

    // The remembered folder has gone: the mount point instead.
    ASSERT_EQ(::rmdir((top + "/beta/inner/x").c_str()), 0);
    // rmdir removes empty folders alone, so the tree is taken down from the innermost folder
    // outwards.
    ASSERT_EQ(::rmdir((top + "/beta/inner").c_str()), 0);
    ASSERT_EQ(::rmdir((top + "/beta").c_str()), 0);
    ASSERT_TRUE(list.SetDrive(c));
    // The fallback goes straight to the mount point, although "top", the parent of the lost
    // folder, still exists.
    EXPECT_EQ(list.Directory(), c);
    EXPECT_EQ(platform::WorkingFolder(), c);

    // Neither can be entered: nothing changes.
    EXPECT_FALSE(list.SetDrive(tree / "no-such-drive"));
    EXPECT_EQ(list.Directory(), c);
    EXPECT_EQ(list.Drive(), c);
    EXPECT_EQ(platform::WorkingFolder(), c);
}

TEST_F(DirectoryListBoxTest, OpeningAMountPointStaysOnTheDrive) {
    // "beta" is a mount of its own below the drive "c".
    tree.FileWith("mountinfo-nested", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                      "30 20 0:60 / " +
                                          c +
                                          " rw - tmpfs tmpfs rw\n"
                                          "32 30 0:62 / " +
                                          top + "/beta rw - tmpfs tmpfs rw\n");
    TDirectoryListBox list(platform::DriveSources{tree / "mountinfo-nested", tree / "sys-root"});
    list.show();
    ASSERT_TRUE(list.SetDrive(c));
    list.setCurrentRow(RowOf(list, "top"));
    QTest::keyClick(&list, Qt::Key_Return);
    list.setCurrentRow(RowOf(list, "beta"));
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(list.Directory(), top + "/beta");
    // The nested mount holds this folder, yet stepping into it from the list keeps c as the drive,
    // which keeps c in row 0 for the way back.
    EXPECT_EQ(list.Drive(), c);
    // The way back up is still there.
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.Directory(), c);
    // Set directly, a folder takes the mount holding it as its drive.
    list.SetDirectory(top + "/beta/inner");
    // Both c and top/beta are mount points above this folder; the deeper one is taken.
    EXPECT_EQ(list.Drive(), top + "/beta");
}

} // namespace
