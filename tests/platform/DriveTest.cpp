// The drive list: which mounts are drives and how they are shown, read from
// fixture mountinfo texts and a fixture /dev and /sys; and the combo box that
// shows them.
#include "support/TestSupport.h"
#include "support/FuseMount.h"

#include "platform/widgets/TDriveComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

using platform::DriveEntry;
using platform::DriveKind;
using testsupport::TempTree;

// Every "%" in a fixture text stands for the folder holding the mount points.
std::string Expand(const std::string& text, const std::string& mnt) {
    // The text is walked once, so a "%" that is part of the folder's own path is copied as it is
    // and not replaced again. With mnt "/t/mnt", "%/ram" becomes "/t/mnt/ram"; a text without "%"
    // comes back unchanged.
    std::string out;
    for (char c : text)
        out += c == '%' ? mnt : std::string(1, c);
    return out;
}

// The part of a DriveEntry that the tests compare. The defaulted comparison lets whole vectors be
// checked with one EXPECT_EQ, so a wrong path, kind, text or position fails alike.
struct Shown {
    std::string path;
    DriveKind kind;
    std::string text;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument lookup when a comparison fails. PrintToString quotes the
// strings and escapes odd bytes, so a name such as "caf\xe9" stays readable in the failure text.
void PrintTo(const Shown& s, std::ostream* os) {
    *os << testing::PrintToString(s.path) << " kind " << static_cast<int>(s.kind) << " text "
        << testing::PrintToString(s.text);
}

// The order of the drives is kept, which makes each comparison with an expected list a check of
// the sorting too.
std::vector<Shown> ShownOf(const std::vector<DriveEntry>& drives) {
    std::vector<Shown> out;
    out.reserve(drives.size());
    for (const DriveEntry& d : drives)
        out.push_back({d.mountPath, d.kind, d.text});
    return out;
}

constexpr auto kLocal = DriveKind::Local;
constexpr auto kRemovable = DriveKind::Removable;
constexpr auto kNetwork = DriveKind::Network;

// Root on device 254:0, whose own root is "/". Other fixture lines refer to it by its mount id 20
// as their parent, and a later line naming the same device with a deeper root counts as a repeat
// of it. It has to stay above kDriveCases, since namespace objects in one file are built from top
// to bottom.
const std::string kRootLine = "20 1 254:0 / / rw - ext4 /dev/vda rw";
const Shown kRoot{"/", kLocal, "/ []"};

// Mount points under "mnt", and a /dev and /sys laid out as the kernel and
// udev do: sda is a fixed disk, sdb (partitioned) and sdc (not) removable.
class DriveFixture {
protected:
    // The mount points are made as real folders because the list drops a mount point that is not
    // one. A case using a new name under "mnt" has to add it here or create it before the drives
    // are read.
    DriveFixture() {
        for (const char* name :
             {"data",  "data/inner", "crypt",   "plain",   "stick",       "card",      "nas",
              "share", "zpool",      "ssh",     "ram",     "p",           "cg",        "snap",
              "ovl",   "doc",        "fz",      "d",       "b1",          "b2",        "b3",
              "whole", "part/of/it", "stack",   "My Disk", "back\\slash", "Net Share", "USB",
              "usb",   "Apple",      "caf\xe9", "cafz"})
            tree.Mkdir(std::string("mnt/") + name);
        // A plain file, so that a mount on it can be checked to be left out.
        tree.File("mnt/hosts");

        for (const char* node : {"vda", "sda1", "sda2", "sdb1", "sdc", "dm-0"})
            tree.File(std::string("sys-root/dev/") + node);
        // A mount may name its device by this link while the label link below names the same node
        // as dm-0. Both have to be resolved to one node for the "crypt" mount to get its label.
        tree.Symlink("../dm-0", "sys-root/dev/mapper/crypt");
        tree.Symlink("../../sda1", "sys-root/dev/disk/by-label/Data");
        // The link's name holds the four characters \x20 in place of a blank, and the expected
        // entry shows "My Files", so the label has to be unescaped on the way.
        tree.Symlink("../../dm-0", "sys-root/dev/disk/by-label/My\\x20Files");
        tree.Symlink("../../sdb1", "sys-root/dev/disk/by-label/Stick");
        // A label link that leads nowhere. It has to be passed over without upsetting the labels
        // of the other devices.
        tree.Symlink("../../nothing", "sys-root/dev/disk/by-label/Gone");

        // Lays out one disk: its real folder under devices, and relative links to it from
        // class/block and block. The links climb a different number of levels, two from
        // class/block and one from block, and both land in the fixture's own sys folder, not the
        // machine's.
        const auto disk = [this](const std::string& bus, const std::string& name,
                                 const char* removable, const std::vector<std::string>& parts) {
            const std::string dir = "sys-root/sys/devices/" + bus + "/block/" + name;
            // The flag is written for the whole disk alone; a partition gets no such file. For
            // /dev/sdb1 the answer "removable" therefore has to come from its parent folder, sdb.
            tree.FileWith(dir + "/removable", std::string(removable) + "\n");
            tree.Symlink("../../devices/" + bus + "/block/" + name,
                         "sys-root/sys/class/block/" + name);
            tree.Symlink("../devices/" + bus + "/block/" + name, "sys-root/sys/block/" + name);
            for (const std::string& part : parts) {
                tree.FileWith(dir + "/" + part + "/partition", "1\n");
                tree.Symlink("../../devices/" + bus + "/block/" + name + "/" + part,
                             "sys-root/sys/class/block/" + part);
            }
        };
        disk("pci", "sda", "0", {"sda1", "sda2"});
        disk("usb", "sdb", "1", {"sdb1"});
        disk("usb", "sdc", "1", {});
        disk("virtual", "dm-0", "0", {});
    }

    // Writes the lines as a mountinfo file, with "%" filled in, and reads the drives from it. Root
    // is not added here, so a case can leave it out on purpose.
    std::vector<DriveEntry> Read(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += Expand(line, mnt) + "\n";
        const std::string file = tree.FileWith("mountinfo", text);
        return platform::ReadDrives({file, tree / "sys-root"});
    }

    // Has to be declared before mnt, which is initialised from it; members are built in the order
    // they are declared.
    TempTree tree;
    const std::string mnt = tree / "mnt";
};

// One mountinfo text and the list it must give. Lines and expected entries both use "%", since the
// temporary folder does not exist yet when the table is built. The expected entries stand in
// display order.
struct DriveCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Shown> expected;
};

// Keeps the parameter in test output down to its name instead of a dump of its bytes.
void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.name;
}

// DriveFixture is not itself a GoogleTest class, so it can be combined with TestWithParam here and
// with the plain Test for the combo box.
class ReadDrivesTest : public DriveFixture, public testing::TestWithParam<DriveCase> {};

TEST_P(ReadDrivesTest, ListsTheDrivesAsShown) {
    // A copy, because the parameter is const and its "%" can be filled in only now that the
    // fixture has its folder.
    std::vector<Shown> expected = GetParam().expected;
    for (Shown& s : expected) {
        s.path = Expand(s.path, mnt);
        s.text = Expand(s.text, mnt);
    }
    EXPECT_EQ(ShownOf(Read(GetParam().lines)), expected);
}

// A local drive shows its label in brackets, empty without one; a network drive shows its source;
// a removable one shows its path alone. Root comes first and the rest follow in byte order, so
// "USB" stands before "back" and "usb" last. A mount is a repeat when its root lies inside
// another's on the same device by whole components: "/@/var" is inside "/@" and drops b3, while
// "/@home" is not and keeps b2. Octal escapes are undone: "My\040Disk" is shown as "My Disk".
const DriveCase kDriveCases[] = {
    {"RootAlwaysThereEvenWhenUnlisted",
     {"22 20 0:21 / /proc rw - proc proc rw", "23 20 0:22 / /sys rw - sysfs sysfs rw"},
     {kRoot}},
    {"RootOfAnyType", {"20 1 0:40 / / rw - overlay overlay rw"}, {kRoot}},
    {"SystemPlumbingLeftOut",
     {kRootLine, "30 20 0:21 / %/p rw - proc proc rw", "31 20 0:23 / %/cg rw - cgroup2 cgroup2 rw",
      "32 20 7:0 / %/snap ro - squashfs /dev/loop0 ro",
      "33 20 0:41 / %/ovl rw - overlay overlay rw", "34 20 0:42 / %/doc rw - fuse.portal portal rw",
      "35 20 0:43 / %/fz rw - fuse.lxcfs /dev/fuse rw", "36 20 0:24 / /dev/shm rw - tmpfs tmpfs rw",
      "37 20 0:25 / /run/user/1000 rw - tmpfs tmpfs rw",
      "38 20 0:26 / /var/lock rw - tmpfs tmpfs rw", "39 20 0:27 / %/ram rw - tmpfs tmpfs rw"},
     {kRoot, {"%/ram", kLocal, "%/ram []"}}},
    {"MountPointsThatAreNoFolderLeftOut",
     {kRootLine, "40 20 254:0 /etc/hosts %/hosts rw - ext4 /dev/vda rw",
      "41 20 8:2 / %/missing rw - ext4 /dev/sda2 rw"},
     {kRoot}},
    {"BindMountsOfListedFoldersLeftOut",
     {kRootLine,
      // The repeat has the longer path, though it sorts first.
      "50 20 8:1 /sub %/part/of/it rw - ext4 /dev/sda1 rw",
      "51 20 8:1 / %/whole rw - ext4 /dev/sda1 rw", "52 20 254:0 /home %/d rw - ext4 /dev/vda rw",
      // Subvolumes of one btrfs: same device, roots side by side.
      "53 20 0:45 /@ %/b1 rw - btrfs /dev/sda2 rw",
      "54 20 0:45 /@home %/b2 rw - btrfs /dev/sda2 rw",
      "55 20 0:45 /@/var %/b3 rw - btrfs /dev/sda2 rw"},
     {kRoot,
      {"%/b1", kLocal, "%/b1 []"},
      {"%/b2", kLocal, "%/b2 []"},
      {"%/whole", kLocal, "%/whole [Data]"}}},
    {"LaterMountOnTheSamePathWins",
     {kRootLine, "60 20 8:1 / %/stack rw - ext4 /dev/sda1 rw",
      "61 60 0:46 / %/stack rw - nfs4 server:/export rw"},
     {kRoot, {"%/stack", kNetwork, "%/stack server:/export"}}},
    {"LabelsRemovableAndNetwork",
     {kRootLine, "70 20 8:1 / %/data rw - ext4 /dev/sda1 rw",
      "71 20 253:0 / %/crypt rw - ext4 /dev/mapper/crypt rw",
      "72 20 8:2 / %/plain rw - xfs /dev/sda2 rw", "73 20 8:17 / %/stick rw - vfat /dev/sdb1 rw",
      "74 20 8:32 / %/card rw - exfat /dev/sdc rw",
      "75 20 0:47 / %/nas rw - nfs4 server:/export rw",
      "76 20 0:48 / %/share rw - cifs //server/share rw",
      "77 20 0:49 / %/zpool rw - zfs tank/home rw",
      "78 20 0:50 / %/ssh rw - fuse.sshfs user@host:/srv rw"},
     {kRoot,
      {"%/card", kRemovable, "%/card"},
      {"%/crypt", kLocal, "%/crypt [My Files]"},
      {"%/data", kLocal, "%/data [Data]"},
      {"%/nas", kNetwork, "%/nas server:/export"},
      {"%/plain", kLocal, "%/plain []"},
      {"%/share", kNetwork, "%/share //server/share"},
      {"%/ssh", kNetwork, "%/ssh user@host:/srv"},
      {"%/stick", kRemovable, "%/stick"},
      {"%/zpool", kLocal, "%/zpool []"}}},
    {"EscapedBytesCaseAndByteOrder",
     {kRootLine, "80 20 8:2 / %/My\\040Disk rw - ext4 /dev/sda2 rw",
      "81 20 0:51 / %/back\\134slash rw - tmpfs tmpfs rw",
      "82 20 0:52 / %/Net\\040Share rw - cifs //server/My\\040Share rw",
      "83 20 0:53 / %/usb rw - tmpfs tmpfs rw", "84 20 0:54 / %/USB rw - tmpfs tmpfs rw",
      "85 20 0:55 / %/Apple rw - tmpfs tmpfs rw", "86 20 0:56 / %/caf\xe9 rw - tmpfs tmpfs rw",
      "87 20 0:57 / %/cafz rw - tmpfs tmpfs rw"},
     {kRoot,
      {"%/Apple", kLocal, "%/Apple []"},
      {"%/My Disk", kLocal, "%/My Disk []"},
      {"%/Net Share", kNetwork, "%/Net Share //server/My Share"},
      {"%/USB", kLocal, "%/USB []"},
      {"%/back\\slash", kLocal, "%/back\\slash []"},
      {"%/cafz", kLocal, "%/cafz []"},
      {"%/caf\xe9", kLocal, "%/caf\xe9 []"},
      {"%/usb", kLocal, "%/usb []"}}},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Mountinfo, ReadDrivesTest, testing::ValuesIn(kDriveCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A share that stopped answering, with a mount of its own below it. Telling
// whether a mount point is a folder means looking it up, and looking up a
// name inside the share waits for the share: a mount point below one that
// may stop answering is taken as a folder unasked, so that reading the
// drives (on the window's thread) never waits for a share.
TEST(ReadDrivesHungShareTest, AMountBelowAShareThatStoppedAnsweringIsNotAskedAbout) {
    TempTree tree;
    tree.Mkdir("export/usb");
    tree.Mkdir("export/fotos");
    tree.Mkdir("sys-root");
    // Declared after the tree and so destroyed before it, which keeps the served folder in place
    // for as long as the mount object lives.
    testsupport::FuseMount share(tree / "export");
    SKIP_WITHOUT_MOUNT(share);
    const std::string nas = share.Path();
    // The table is written by hand: the share itself, then a local and a network mount whose
    // parent is the share's id 40. The two lower ones are not really mounted; only their paths
    // matter. The file lies outside the share, so it can still be read once the share hangs.
    tree.FileWith("mountinfo", kRootLine + "\n" + "40 20 0:99 / " + nas +
                                   " rw - fuse.sshfs nas:/export rw\n" + "41 40 0:98 / " + nas +
                                   "/usb rw - tmpfs tmpfs rw\n" + "42 40 0:97 / " + nas +
                                   "/fotos rw - nfs4 nas:/fotos rw\n");
    // From here on a lookup inside the share would block, so everything the test needs from it has
    // been set up above.
    ASSERT_TRUE(share.HangEverything());
    std::vector<DriveEntry> drives;
    EXPECT_TRUE(testsupport::ReturnsWhileHung(share, [&] {
        drives = platform::ReadDrives({tree / "mountinfo", tree / "sys-root"});
    }));
    // All three are listed although none could be asked about. The tmpfs stays local, since being
    // below a share does not make a mount a network drive.
    EXPECT_EQ(ShownOf(drives),
              (std::vector<Shown>{kRoot,
                                  {nas, kNetwork, nas + " nas:/export"},
                                  {nas + "/fotos", kNetwork, nas + "/fotos nas:/fotos"},
                                  {nas + "/usb", kLocal, nas + "/usb []"}}));
}

TEST(MountHoldingTest, LongestWholeComponentPrefix) {
    std::vector<DriveEntry> drives;
    // Only the path matters to the lookup, so the other fields stay empty.
    for (const char* path : {"/", "/home", "/home/u/usb", "/mnt/a b"})
        drives.push_back({path, kLocal, {}, {}, {}});
    // A match has to end at a slash or at the end of the path. "/homework" begins with "/home" but
    // goes on with a letter, so it falls to "/"; "/home/u/usbkey" likewise misses "/home/u/usb"
    // and falls back to "/home".
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"/etc", "/"},
        {"/home", "/home"},
        {"/home/u", "/home"},
        {"/homework", "/"},
        {"/home/u/usb/x/y", "/home/u/usb"},
        {"/home/u/usbkey", "/home"},
        {"/mnt/a b/c", "/mnt/a b"},
    };
    for (const auto& [path, holder] : cases)
        EXPECT_EQ(platform::MountHolding(path, drives), holder) << path;
    // Even without a single drive the answer is root, so a caller gets a path it can use.
    EXPECT_EQ(platform::MountHolding("/home/u", {}), "/");
}

// The combo box reads a fixture mountinfo file that a test rewrites.
class DriveComboTest : public DriveFixture, public testing::Test {
protected:
    // The root line is put in front, so a test names only its further mounts, and the combo box
    // counts one entry more than the lines given.
    void WriteMounts(const std::vector<std::string>& lines) {
        std::string text = kRootLine + "\n";
        for (const std::string& line : lines)
            text += Expand(line, mnt) + "\n";
        tree.FileWith("mountinfo", text);
    }
    // Hands over paths, not contents. That is why a later WriteMounts shows up when the combo box
    // reads its sources again.
    platform::DriveSources Sources() { return {tree / "mountinfo", tree / "sys-root"}; }
};

TEST_F(DriveComboTest, StartsOnTheDriveOfTheWorkingFolder) {
    WriteMounts({"90 20 0:60 / %/data rw - tmpfs tmpfs rw",
                 "91 90 0:61 / %/data/inner rw - tmpfs tmpfs rw"});
    tree.Mkdir("mnt/data/sub/deeper");
    tree.Mkdir("mnt/data/inner/x");
    // Shares its first letters with "data" but is a different folder, so it has to be found on
    // "/".
    tree.Mkdir("mnt/database");
    const std::pair<std::string, std::string> cases[] = {
        {mnt + "/data/sub/deeper", mnt + "/data"},
        {mnt + "/data/inner/x", mnt + "/data/inner"},
        {mnt + "/database", "/"},
    };
    // The working folder belongs to the whole process, so the one in force before is held here for
    // the length of the test.
    const testsupport::ScopedWorkingFolder keep;
    for (const auto& [folder, drive] : cases) {
        ASSERT_EQ(::chdir(folder.c_str()), 0) << folder;
        // Built anew in each round and after the chdir, because the starting drive is chosen in
        // the constructor.
        platform::TDriveComboBox combo(Sources());
        EXPECT_EQ(combo.Drive(), drive) << folder;
        EXPECT_EQ(combo.currentText().toStdString(), drive == "/" ? "/ []" : drive + " []");
    }
}

TEST_F(DriveComboTest, OpeningReadsTheListAgainAndSurvivesVanishedMounts) {
    WriteMounts({"90 20 0:60 / %/data rw - tmpfs tmpfs rw",
                 "91 90 0:61 / %/data/inner rw - tmpfs tmpfs rw"});
    platform::TDriveComboBox combo(Sources());
    combo.show();
    // Set up before SetDrive, so the final count of zero also covers the choice made from code.
    QSignalSpy changes(&combo, &platform::TDriveComboBox::Change);
    combo.SetDrive(mnt + "/data/inner");
    ASSERT_EQ(combo.Drive(), mnt + "/data/inner");
    // Root and the two mounts written above.
    ASSERT_EQ(combo.count(), 3);

    // A new mount shows up; the chosen drive stays.
    WriteMounts({"90 20 0:60 / %/data rw - tmpfs tmpfs rw",
                 "91 90 0:61 / %/data/inner rw - tmpfs tmpfs rw",
                 "92 20 0:62 / %/ram rw - tmpfs tmpfs rw"});
    // Opening the popup is what reads the file again; closing it without a key or click leaves the
    // choice to the combo box.
    combo.showPopup();
    combo.hidePopup();
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.Drive(), mnt + "/data/inner");
    EXPECT_EQ(combo.currentText().toStdString(), mnt + "/data/inner []");

    // The chosen one is unmounted: the mount holding its folder takes over.
    WriteMounts(
        {"90 20 0:60 / %/data rw - tmpfs tmpfs rw", "92 20 0:62 / %/ram rw - tmpfs tmpfs rw"});
    combo.showPopup();
    combo.hidePopup();
    // The chosen path "data/inner" is no longer listed, and the longest listed mount holding it is
    // "data", not root.
    EXPECT_EQ(combo.Drive(), mnt + "/data");
    EXPECT_EQ(combo.currentText().toStdString(), mnt + "/data []");

    // Still listed, but its mount point is gone.
    ::rmdir((mnt + "/data/inner").c_str());
    ASSERT_EQ(::rmdir((mnt + "/data").c_str()), 0);
    combo.showPopup();
    combo.hidePopup();
    // The mountinfo text still names "data", but without its folder it is left out of the list,
    // and root is what remains to hold the path.
    EXPECT_EQ(combo.Drive(), "/");
    EXPECT_EQ(combo.currentText().toStdString(), "/ []");
    // Neither the call from code nor the two forced moves to another drive were reported; the
    // signal is kept for a pick by the user.
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DriveComboTest, PickingAnotherDriveSignalsChange) {
    WriteMounts({"90 20 0:60 / %/data rw - tmpfs tmpfs rw"});
    platform::TDriveComboBox combo(Sources());
    combo.show();
    // The starting drive depends on the working folder, so it is pinned to root before the spy
    // starts counting.
    combo.SetDrive("/");
    QSignalSpy changes(&combo, &platform::TDriveComboBox::Change);

    // Picking the chosen drive again.
    combo.showPopup();
    QTest::keyClick(combo.view(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(combo.Drive(), "/");

    combo.showPopup();
    // Root is the first entry and "data" the second, so one step down reaches it.
    QTest::keyClick(combo.view(), Qt::Key_Down);
    QTest::keyClick(combo.view(), Qt::Key_Return);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(combo.Drive(), mnt + "/data");

    // Choosing from code says nothing.
    combo.SetDrive("/");
    EXPECT_EQ(combo.Drive(), "/");
    // Still the one signal from the key press above.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(DriveComboTest, MountsLabelsAndSourcesAreShownAsNamesAre) {
    // Each name in an entry is shown with its marks; the entry's own blank
    // and brackets are not names.
    WriteMounts({"90 20 0:60 / %/usb\u202Etxt.exe rw - tmpfs tmpfs rw",
                 "91 20 0:61 / %/red rw - nfs4 servidor:/datos\u200B rw"});
    // Neither folder is among those the fixture makes. They have to exist before the combo box is
    // built, or both mounts would be left out as having no folder.
    tree.Mkdir("mnt/usb\u202Etxt.exe");
    tree.Mkdir("mnt/red");
    platform::TDriveComboBox combo(Sources());
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    const QString root = QString::fromStdString(mnt);
    // The direction mark U+202E would turn the text after it around and make "txt.exe" read as
    // something else; it is spelled out instead. Looking for the text anywhere in the list keeps
    // the check free of the sorting.
    EXPECT_TRUE(texts.contains(root + QStringLiteral("/usb⟨U+202E⟩txt.exe []")))
        << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(root + QStringLiteral("/red servidor:/datos⟨U+200B⟩")))
        << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("/ []")));
}

} // namespace
