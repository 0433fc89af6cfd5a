// The folder list on a temporary tree: what it shows, how folders are opened,
// what it refuses, and the folder it remembers for each drive.
#include "support/TestSupport.h"
#include "support/FuseMount.h"

#include "platform/system/BackgroundCall.h"
#include "platform/widgets/TDirectoryListBox.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::TDirectoryListBox;

// The list shows the texts it is given (the window gives its own words).
TDirectoryListBox::WaitingTexts TestWaitingTexts() {
    return {[](const QString& folder) { return QStringLiteral("waiting for «%1»…").arg(folder); },
            QStringLiteral("waiting for the links…")};
}
using testsupport::ChildChecks;
using testsupport::TempTree;

struct Entry {
    std::string text; // as shown, UTF-8
    std::string path;
    int depth;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << testing::PrintToString(e.text) << " " << testing::PrintToString(e.path) << " depth "
        << e.depth;
}

std::vector<Entry> Entries(const TDirectoryListBox& list) {
    std::vector<Entry> out;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        const QByteArray path = item->data(TDirectoryListBox::kPathRole).toByteArray();
        out.push_back({item->text().toStdString(), path.toStdString(),
                       item->data(TDirectoryListBox::kDepthRole).toInt()});
    }
    return out;
}

int RowOf(const TDirectoryListBox& list, const std::string& text) {
    for (int row = 0; row < list.count(); ++row)
        if (list.item(row)->text().toStdString() == text) return row;
    ADD_FAILURE() << "no entry " << text;
    return -1;
}

std::string CurrentPath(const TDirectoryListBox& list) {
    const QListWidgetItem* item = list.currentItem();
    return item ? item->data(TDirectoryListBox::kPathRole).toByteArray().toStdString() : "";
}

// A byte that is not UTF-8 is shown as a mark with its value, so that
// "caf\xe9" and "caf\xe8" do not look alike.
const std::string kByteE9 = "\u27E8\\xE9\u27E9";

// Long enough for any listing of a small tree on a loaded machine.
constexpr int kAnswerTimeoutMs = 20000;

// The list reads folders off the window's thread: waits for every answer.
::testing::AssertionResult Settled(const TDirectoryListBox& list) {
    if (QTest::qWaitFor([&] { return !list.Busy(); }, kAnswerTimeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the list still waits for a file system";
}

// Opens the entry `text` with Return, and waits for the answer.
::testing::AssertionResult OpenEntry(TDirectoryListBox& list, const std::string& text) {
    list.setCurrentRow(RowOf(list, text));
    QTest::keyClick(&list, Qt::Key_Return);
    return Settled(list);
}

// What an open or drive change answered, once it has.
int Answered(const std::function<void(TDirectoryListBox::Answer)>& ask) {
    std::optional<int> error;
    ask([&error](int e) { error = e; });
    if (!QTest::qWaitFor([&] { return error.has_value(); }, kAnswerTimeoutMs)) return -1;
    return *error;
}

int SetDrive(TDirectoryListBox& list, const std::string& drive) {
    const int error = Answered(
        [&](TDirectoryListBox::Answer answer) { list.SetDrive(drive, std::move(answer)); });
    EXPECT_TRUE(Settled(list));
    return error;
}

// "c" and "d" are drives of their own (RAM drives in a fixture mountinfo).
class DirectoryListBoxTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"c/top/beta/inner/x", "c/top/Alpha", "c/top/alpha", "c/top/.hidden", "c/top/Zed",
              "c/top/caf\xe9", "d/sub", "elsewhere"})
            tree.Mkdir(name);
        tree.File("c/top/gamma");
        tree.Symlink("beta", "c/top/link-to-beta");
        tree.Symlink("nowhere", "c/top/dangling");
        tree.Mkdir("sys-root");
        tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                   "30 20 0:60 / " +
                                       c +
                                       " rw - tmpfs tmpfs rw\n"
                                       "31 20 0:61 / " +
                                       d + " rw - tmpfs tmpfs rw\n");
    }

    platform::DriveSources Sources() const { return {tree / "mountinfo", tree / "sys-root"}; }

    TempTree tree;
    const std::string c = tree / "c";
    const std::string d = tree / "d";
    const std::string top = c + "/top";
};

TEST_F(DirectoryListBoxTest, ShowsRootPathAndSortedVisibleSubfolders) {
    TDirectoryListBox list(Sources());
    list.SetDirectory(top);
    EXPECT_EQ(list.Drive(), c);
    ASSERT_TRUE(Settled(list));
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
    EXPECT_EQ(list.currentRow(), 1);

    list.SetDirectory(top + "/beta/inner");
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{
                                 {c, c, 0},
                                 {"top", top, 1},
                                 {"beta", top + "/beta", 2},
                                 {"inner", top + "/beta/inner", 3},
                                 {"x", top + "/beta/inner/x", 4},
                             }));
    EXPECT_EQ(list.currentRow(), 3);
}

TEST_F(DirectoryListBoxTest, SetDirectoryTakesTheDriveHoldingItAndLeavesTheWorkingFolder) {
    testsupport::ScopedWorkingFolder keep;
    const std::string elsewhere = tree / "elsewhere";
    ASSERT_EQ(::chdir(elsewhere.c_str()), 0);
    TDirectoryListBox list(Sources());
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    list.SetDirectory(c);
    list.SetDirectory(elsewhere);
    EXPECT_EQ(list.Directory(), elsewhere);
    EXPECT_EQ(list.Drive(), "/");
    ASSERT_TRUE(Settled(list));
    ASSERT_GT(list.count(), 0);
    EXPECT_EQ(list.item(0)->text().toStdString(), "/");
    EXPECT_EQ(CurrentPath(list), elsewhere);
    EXPECT_EQ(changed.count(), 2);

    // Relative to the working folder (which the list never changes), and
    // cleaned up.
    list.SetDirectory(c);
    list.SetDirectory("../c/top/./beta/");
    EXPECT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(list.Drive(), c);
    EXPECT_EQ(changed.count(), 4);

    list.SetDirectory(top + "/beta");
    EXPECT_EQ(changed.count(), 4);

    // A folder that is not there is still taken: the search will say so.
    list.SetDirectory(c + "/gone");
    EXPECT_EQ(list.Directory(), c + "/gone");
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{c, c, 0}, {"gone", c + "/gone", 1}}));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(platform::WorkingFolder(), elsewhere);
}

TEST_F(DirectoryListBoxTest, DoubleClickOpens) {
    const std::string workingFolder = platform::WorkingFolder();
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top);
    ASSERT_TRUE(Settled(list));
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    const QPoint at = list.visualItemRect(list.item(RowOf(list, "beta"))).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(platform::WorkingFolder(), workingFolder) << "the list never changes it";
    EXPECT_EQ(CurrentPath(list), top + "/beta");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DirectoryListBoxTest, EnterAndReturnOpenTheHighlightedEntry) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const std::string workingFolder = platform::WorkingFolder();
        TDirectoryListBox list(Sources());
        list.show();
        list.SetDirectory(top);
        ASSERT_TRUE(Settled(list));
        QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);

        list.setCurrentRow(RowOf(list, "link-to-beta"));
        QTest::keyClick(&list, key);
        ASSERT_TRUE(Settled(list));
        EXPECT_EQ(list.Directory(), top + "/link-to-beta") << key;
        EXPECT_EQ(CurrentPath(list), top + "/link-to-beta") << key;
        EXPECT_EQ(list.item(list.currentRow() + 1)->text().toStdString(), "inner") << key;

        // Up the path, to the drive's root.
        list.setCurrentRow(0);
        QTest::keyClick(&list, key);
        ASSERT_TRUE(Settled(list));
        EXPECT_EQ(list.Directory(), c) << key;
        EXPECT_EQ(platform::WorkingFolder(), workingFolder) << key;
        EXPECT_EQ(list.currentRow(), 0) << key;
        EXPECT_EQ(changed.count(), 2) << key;
    }
}

TEST_F(DirectoryListBoxTest, ClicksAndArrowKeysOnlyMoveTheHighlight) {
    const std::string workingFolder = platform::WorkingFolder();
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top);
    ASSERT_TRUE(Settled(list));
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
    const int zed = RowOf(list, "Zed");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(zed)).center());
    EXPECT_EQ(list.currentRow(), zed);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.currentRow(), zed - 1);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), zed);
    EXPECT_EQ(list.Directory(), top);
    EXPECT_EQ(platform::WorkingFolder(), workingFolder);
    EXPECT_EQ(changed.count(), 0);
}

// Root enters and lists everything, so these run as an unprivileged user.
TEST_F(DirectoryListBoxTest, UnreadableFolderShowsNoSubfoldersAndIsNotEntered) {
    tree.Mkdir("c/top/locked/inside");
    tree.Chmod("c/top/locked", 0);
    const std::string locked = top + "/locked";
    const std::string workingFolder = platform::WorkingFolder();
    EXPECT_TRUE(testsupport::RunAsNobody([&](ChildChecks& checks) {
        TDirectoryListBox list(Sources());
        list.SetDirectory(locked);
        checks.ExpectEq(list.Directory(), locked, "set directly");
        checks.ExpectEq(static_cast<bool>(Settled(list)), true, "listed");
        checks.ExpectEq(list.count(), 3, "entries of the locked folder");

        list.SetDirectory(top);
        checks.ExpectEq(static_cast<bool>(Settled(list)), true, "listed");
        QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);
        list.setCurrentRow(RowOf(list, "locked"));
        QTest::keyClick(&list, Qt::Key_Return);
        checks.ExpectEq(static_cast<bool>(Settled(list)), true, "answered");
        checks.ExpectEq(list.Directory(), top, "after opening the locked folder");
        checks.ExpectEq(platform::WorkingFolder(), workingFolder, "working folder");
        checks.ExpectEq(CurrentPath(list), locked, "highlight stays");
        checks.ExpectEq(static_cast<int>(changed.count()), 0, "changes");
    }));
}

TEST_F(DirectoryListBoxTest, SetDriveReturnsToTheLastFolderOfThatDrive) {
    const std::string workingFolder = platform::WorkingFolder();
    TDirectoryListBox list(Sources());
    list.show();
    list.SetDirectory(top + "/beta");
    ASSERT_TRUE(Settled(list));
    QSignalSpy changed(&list, &TDirectoryListBox::DirectoryChanged);

    ASSERT_EQ(SetDrive(list, d), 0);
    EXPECT_EQ(list.Directory(), d);
    EXPECT_EQ(list.Drive(), d);
    ASSERT_TRUE(OpenEntry(list, "sub"));
    ASSERT_EQ(list.Directory(), d + "/sub");

    ASSERT_EQ(SetDrive(list, c), 0);
    EXPECT_EQ(list.Directory(), top + "/beta");
    ASSERT_EQ(SetDrive(list, d), 0);
    EXPECT_EQ(list.Directory(), d + "/sub");
    EXPECT_EQ(changed.count(), 4);

    // The remembered folder has gone: the mount point instead.
    ASSERT_EQ(::rmdir((top + "/beta/inner/x").c_str()), 0);
    ASSERT_EQ(::rmdir((top + "/beta/inner").c_str()), 0);
    ASSERT_EQ(::rmdir((top + "/beta").c_str()), 0);
    ASSERT_EQ(SetDrive(list, c), 0);
    EXPECT_EQ(list.Directory(), c);

    // Neither can be entered: nothing changes.
    EXPECT_EQ(SetDrive(list, tree / "no-such-drive"), ENOENT);
    EXPECT_EQ(list.Directory(), c);
    EXPECT_EQ(list.Drive(), c);
    EXPECT_EQ(platform::WorkingFolder(), workingFolder);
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
    ASSERT_EQ(SetDrive(list, c), 0);
    ASSERT_TRUE(OpenEntry(list, "top"));
    ASSERT_TRUE(OpenEntry(list, "beta"));
    ASSERT_EQ(list.Directory(), top + "/beta");
    EXPECT_EQ(list.Drive(), c);
    // The way back up is still there.
    ASSERT_TRUE(OpenEntry(list, c));
    EXPECT_EQ(list.Directory(), c);
    // Set directly, a folder takes the mount holding it as its drive.
    list.SetDirectory(top + "/beta/inner");
    EXPECT_EQ(list.Drive(), top + "/beta");
}

// A disk whose listings give no entry's type: every name is asked about,
// and the list shows the same subfolders as where the types are given.
TEST_F(DirectoryListBoxTest, AFileSystemThatGivesNoTypesShowsTheSameSubfolders) {
    testsupport::FuseMount mount(
        top,
        {.hangPattern = {}, .followLinks = false, .delayMicroseconds = 0, .unknownTypes = true});
    SKIP_WITHOUT_MOUNT(mount);
    const auto subfolders = [](const TDirectoryListBox& list, const std::string& folder) {
        std::vector<std::string> texts;
        for (const Entry& e : Entries(list))
            if (e.path.size() > folder.size() &&
                e.path.compare(0, folder.size() + 1, folder + "/") == 0)
                texts.push_back(e.text);
        return texts;
    };
    TDirectoryListBox list(Sources());
    list.SetDirectory(top);
    ASSERT_TRUE(Settled(list));
    const std::vector<std::string> typed = subfolders(list, top);
    ASSERT_EQ(typed, (std::vector<std::string>{"Alpha", "alpha", "beta", "caf" + kByteE9,
                                               "link-to-beta", "Zed"}));
    list.SetDirectory(mount.Path());
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(subfolders(list, mount.Path()), typed);
}

// A USB stick shown in the list, then left alone: the list holds nothing of
// it (no working folder, no descriptor), so it can be unmounted.
TEST(DirectoryListBox, AFolderItShowsKeepsNoHoldOnItsDrive) {
    TempTree tree;
    tree.Mkdir("stick/fotos/2024");
    testsupport::FuseMount stick(tree / "stick");
    SKIP_WITHOUT_MOUNT(stick);
    TDirectoryListBox list;
    list.show();
    ASSERT_EQ(SetDrive(list, stick.Path()), 0);
    ASSERT_TRUE(OpenEntry(list, "fotos"));
    ASSERT_EQ(list.Directory(), stick.Path() + "/fotos");
    ASSERT_EQ(list.findItems("2024", Qt::MatchExactly).size(), 1);
    EXPECT_EQ(::umount2(stick.Path().c_str(), 0), 0) << std::strerror(errno);
}

// A network share whose server stopped answering (the tests' own file
// system, hung), and a home folder beside it with a link into it, as
// `~/nas -> /mnt/nas/...` often is. Nothing the list asks of the share may
// hold the window's thread: each call below must come back while the share
// hangs, the list shows what it has, says what it waits for, and lets the
// user go on; answers that come after the user moved on change nothing.
class DirectoryListBoxHungShareTest : public testing::Test {
protected:
    void SetUp() override {
        tree.Mkdir("home/docs/cartas");
        tree.Mkdir("home/música");
        tree.Mkdir("share/carpeta/sub");
        tree.Mkdir("sys-root");
        share.emplace(tree / "share");
        if (!share->Mounted()) return;
        tree.Symlink(share->Path() + "/carpeta", "home/nas");
        // The share is listed as the network drive it stands for.
        tree.FileWith("mountinfo", "20 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                   "40 20 0:99 / " +
                                       share->Path() + " rw - fuse.sshfs nas:/export rw\n");
    }

    platform::DriveSources Sources() const { return {tree / "mountinfo", tree / "sys-root"}; }

    // Waits for the entry that says the list is waiting, and returns its text.
    std::string WaitingText(const TDirectoryListBox& list) {
        const int patience = 10 * static_cast<int>(platform::kSlowCall.count());
        if (!QTest::qWaitFor([&] { return list.WaitingEntry() != nullptr; }, patience)) return {};
        const QListWidgetItem* entry = list.WaitingEntry();
        EXPECT_EQ(entry->flags(), Qt::NoItemFlags) << "neither chosen nor opened";
        EXPECT_EQ(list.row(entry), list.count() - 1) << "the list's last line";
        return entry->text().toStdString();
    }

    // Lets the share answer again, and waits until every late answer has
    // come back and been dropped or shown.
    void ReleaseAndDrain() {
        ASSERT_TRUE(share->Release());
        ASSERT_TRUE(QTest::qWaitFor([] { return platform::BackgroundCallsInFlight() == 0; },
                                    kAnswerTimeoutMs));
        QTest::qWait(kSettleMs);
    }

    // Long enough for a posted answer to arrive on an idle machine many
    // times over; only waited when nothing is expected to come.
    static constexpr int kSettleMs = 200;

    TempTree tree;
    std::optional<testsupport::FuseMount> share;
    const std::string home = tree / "home";
};

TEST_F(DirectoryListBoxHungShareTest,
       AFolderWithALinkIntoItShowsItsFoldersAndWaitsForTheLinkApart) {
    testsupport::FuseMount& mount = *share;
    SKIP_WITHOUT_MOUNT(mount);
    // The folder set directly (as at start-up), and opened as an entry.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened" : "set directly");
        TDirectoryListBox list(Sources(), TestWaitingTexts());
        list.show();
        list.SetDirectory(opened ? tree.Path() : home);
        ASSERT_TRUE(Settled(list));
        ASSERT_TRUE(mount.HangEverything());

        EXPECT_TRUE(testsupport::ReturnsWhileHung(mount, [&] {
            if (opened) {
                list.setCurrentRow(RowOf(list, "home"));
                QTest::keyClick(&list, Qt::Key_Return);
            } else {
                list.SetDirectory(home);
            }
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() > 0 && !list.Opening(); }));
        EXPECT_EQ(list.Directory(), home);
        // Its own folders at once; the link, whose folder does not answer,
        // not yet.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list.findItems("docs", Qt::MatchExactly).size(); }));
        EXPECT_EQ(CurrentPath(list), home);
        EXPECT_TRUE(list.findItems("nas", Qt::MatchExactly).isEmpty());
        EXPECT_EQ(WaitingText(list), "waiting for the links…");

        // The user goes on into one of them.
        ASSERT_TRUE(OpenEntry(list, "docs"));
        EXPECT_EQ(list.Directory(), home + "/docs");
        EXPECT_EQ(list.WaitingEntry(), nullptr);

        // The share answers at last: about a folder left behind.
        ReleaseAndDrain();
        EXPECT_EQ(list.Directory(), home + "/docs");
        EXPECT_TRUE(list.findItems("nas", Qt::MatchExactly).isEmpty());
        EXPECT_EQ(list.item(list.count() - 1)->text().toStdString(), "cartas");
        // Answering again, the link is a folder like any other.
        list.SetDirectory(home);
        ASSERT_TRUE(Settled(list));
        EXPECT_EQ(list.findItems("nas", Qt::MatchExactly).size(), 1);
    }
}

TEST_F(DirectoryListBoxHungShareTest, OpeningAFolderOfItWaitsApartAndTheUserCanGoOn) {
    testsupport::FuseMount& mount = *share;
    SKIP_WITHOUT_MOUNT(mount);
    // The drive picker's way in (the share's root), and the command line's
    // (a folder of it).
    struct Case {
        const char* way;
        std::function<void(TDirectoryListBox&, TDirectoryListBox::Answer)> open;
        std::string waitingFor;
    };
    const std::vector<Case> cases = {
        {"drive",
         [&](TDirectoryListBox& list, auto answer) {
             list.SetDrive(mount.Path(), std::move(answer));
         },
         mount.Path()},
        {"folder",
         [&](TDirectoryListBox& list, auto answer) {
             list.OpenFolder(mount.Path() + "/carpeta", std::move(answer));
         },
         "carpeta"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        TDirectoryListBox list(Sources(), TestWaitingTexts());
        list.show();
        list.SetDirectory(home);
        ASSERT_TRUE(Settled(list));
        const auto before = Entries(list);
        ASSERT_TRUE(mount.HangEverything());

        std::vector<int> answers;
        EXPECT_TRUE(testsupport::ReturnsWhileHung(
            mount, [&] { c.open(list, [&answers](int error) { answers.push_back(error); }); }));
        EXPECT_TRUE(list.Opening());
        // Until it answers, the list stays where it was, and says so.
        EXPECT_EQ(WaitingText(list), "waiting for «" + c.waitingFor + "»…");
        EXPECT_EQ(list.Directory(), home);
        auto shown = Entries(list);
        shown.pop_back();
        EXPECT_EQ(shown, before);

        // The user goes on: the open is given up.
        ASSERT_TRUE(OpenEntry(list, "docs"));
        EXPECT_EQ(list.Directory(), home + "/docs");
        EXPECT_EQ(answers, std::vector<int>{ECANCELED});
        EXPECT_EQ(list.WaitingEntry(), nullptr);

        ReleaseAndDrain();
        EXPECT_EQ(list.Directory(), home + "/docs");
        EXPECT_EQ(list.Drive(), "/");
        EXPECT_EQ(answers, std::vector<int>{ECANCELED});
    }
}

TEST_F(DirectoryListBoxHungShareTest,
       AFolderOfItSetDirectlyShowsItsPathAtOnceAndFillsWhenItAnswers) {
    testsupport::FuseMount& mount = *share;
    SKIP_WITHOUT_MOUNT(mount);
    TDirectoryListBox list(Sources(), TestWaitingTexts());
    list.show();
    QSignalSpy filled(&list, &TDirectoryListBox::Filled);
    ASSERT_TRUE(Settled(list));
    filled.clear();
    ASSERT_TRUE(mount.HangEverything());
    const std::string folder = mount.Path() + "/carpeta";
    EXPECT_TRUE(testsupport::ReturnsWhileHung(mount, [&] { list.SetDirectory(folder); }));
    EXPECT_EQ(list.Directory(), folder);
    EXPECT_EQ(list.Drive(), mount.Path());
    EXPECT_EQ(WaitingText(list), "waiting for «carpeta»…");
    EXPECT_EQ(filled.count(), 0);

    ASSERT_TRUE(mount.Release());
    ASSERT_TRUE(Settled(list));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{mount.Path(), mount.Path(), 0},
                                                 {"carpeta", folder, 1},
                                                 {"sub", folder + "/sub", 2}}));
    EXPECT_EQ(list.WaitingEntry(), nullptr);
    EXPECT_EQ(filled.count(), 1);
}

} // namespace
