// The walk's way through a tree on its own: which folders it enters, in
// which order, what it holds open, and what it does when a folder is moved,
// lost, reached twice or cannot be had for want of descriptors.
#include "support/FuseMount.h"
#include "support/TestSupport.h"
#include "support/WalkSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/HeldFolder.h"
#include "search/HeldPath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::FuseMount;
using testsupport::TempTree;

// An owner that enters while told to and writes down what it is told.
struct Owner : HeldPath::Owner {
    bool mayEnter = true;
    int letGo = 0;
    std::vector<std::string> told;

    bool MayEnter() override { return mayEnter; }
    void LetGo() override { ++letGo; }
    void NotOpened(const std::string& folder, int error) override {
        told.push_back("not opened " + folder + ": " + std::strerror(error));
    }
    void Loop(const std::string& folder, const std::string& sameAs) override {
        told.push_back("loop " + folder + " is " + sameAs);
    }
};

// Whether the open folder `fd` is the folder now at `path`.
bool IsFolderAt(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A whole walk as texts: "enter PATH", "pass", "done PATH", each folder's
// "enter" and "done" marked " (closed)" when the path has no descriptor for
// it then. At "done", a folder it holds must be the one at its path (it was
// opened again through "..", or by name from the start, if at all).
// `each` sees the path after every step.
using Each = std::function<void(HeldPath&, HeldPath::Event)>;
std::vector<std::string> Walk(const std::string& start, std::size_t held, Owner& owner,
                              const Each& each = {}, bool checkIdentity = true) {
    std::vector<std::string> events;
    HeldPath path(start, true, held, owner);
    for (HeldPath::Event e = path.Next(); e != HeldPath::Event::End; e = path.Next()) {
        const std::string closed = path.Folder().valid() ? "" : " (closed)";
        switch (e) {
        case HeldPath::Event::Entered:
            events.push_back("enter " + path.Path() + closed);
            break;
        case HeldPath::Event::NotEntered:
            events.emplace_back("pass");
            break;
        case HeldPath::Event::SubfoldersDone:
            events.push_back("done " + path.Path() + closed);
            if (checkIdentity && path.Folder().valid()) {
                EXPECT_TRUE(IsFolderAt(path.Folder().fd.get(), path.Path())) << path.Path();
            }
            break;
        case HeldPath::Event::End:
            break;
        }
        if (each) each(path, e);
    }
    return events;
}

// What the walk should say of `folder` (ending in "/"): entered, then each
// subfolder in listing order with its whole tree (links left out), then done.
void Expected(const std::string& folder, std::vector<std::string>& out) {
    out.push_back("enter " + folder);
    std::vector<std::string> subs;
    platform::HeldFolder held;
    platform::EntryRecord rec;
    for (bool found =
             testsupport::StartListingAt(held, folder, "*.*", platform::kListEverything, rec);
         found; found = platform::NextEntry(rec)) {
        if (rec.name != "." && rec.name != ".." && (rec.attr & platform::kAttrFolder) &&
            !(rec.attr & platform::kAttrLink))
            subs.push_back(rec.name);
    }
    platform::EndListing(rec);
    for (const std::string& sub : subs)
        Expected(folder + sub + "/", out);
    out.push_back("done " + folder);
}

std::vector<std::string> Expected(const std::string& folder) {
    std::vector<std::string> out;
    Expected(folder, out);
    return out;
}

std::size_t OpenDescriptors() {
    return testsupport::EntryNames("/proc/self/fd").size();
}

// A tree with depth, width, an empty folder, links to folders and files.
void MakeTree(TempTree& tree) {
    tree.Chain("T/chain", 12, "d", "f");
    for (int i = 0; i < 5; ++i)
        tree.File("T/wide/s" + std::to_string(i) + "/inner/f", i);
    tree.Mkdir("T/empty");
    tree.Symlink("wide", "T/tofolder");
    tree.Symlink("/", "T/toroot");
    tree.File("T/t1", 1);
}

TEST(HeldPath, EveryFolderOnceItsSubfoldersFirstWhateverItHoldsOpen) {
    TempTree tree;
    MakeTree(tree);
    const std::string top = tree / "T/";
    const std::vector<std::string> expected = Expected(top);
    ASSERT_GT(expected.size(), 2u * 25);
    for (const std::size_t held : {std::size_t{1}, std::size_t{2}, std::size_t{64}}) {
        SCOPED_TRACE(held);
        Owner owner;
        const std::size_t before = OpenDescriptors();
        std::size_t most = 0;
        const auto events = Walk(tree / "T", held, owner, [&](HeldPath&, HeldPath::Event) {
            most = std::max(most, OpenDescriptors());
        });
        EXPECT_EQ(events, expected);
        EXPECT_EQ(owner.told, std::vector<std::string>{});
        EXPECT_EQ(owner.letGo, 0);
        // The start folder, `held` more on the path, and one opened to come
        // back up.
        EXPECT_LE(most, before + held + 2);
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST(HeldPath, AStartWithOrWithoutItsSlashAndAFolderThatCannotBeOpened) {
    TempTree tree;
    tree.File("A/a1", 1);
    tree.File("A/B/b1", 1);
    tree.File("A/closed/inside", 1);
    tree.Chmod("A/closed", 0);
    const std::string a = tree / "A/";
    for (const std::string& start : {tree / "A", a}) {
        SCOPED_TRACE(start);
        std::vector<std::string> events;
        Owner owner;
        // Root opens any folder; the path's opens happen on this thread.
        {
            const testsupport::ScopedUnprivilegedFiles asNobody;
            events = Walk(start, 64, owner);
        }
        std::sort(events.begin() + 1, events.end() - 1);
        EXPECT_EQ(events, (std::vector<std::string>{
                              "enter " + a,
                              "done " + a + "B/",
                              "done " + a + "closed/ (closed)",
                              "enter " + a + "B/",
                              "enter " + a + "closed/ (closed)",
                              "done " + a,
                          }));
        EXPECT_EQ(owner.told,
                  (std::vector<std::string>{"not opened " + a + "closed/: Permission denied"}));
    }
}

TEST(HeldPath, OnceTheOwnerSaysNoEverySubfolderLeftIsPassedOver) {
    TempTree tree;
    tree.File("A/B/C/c1", 1);
    tree.Mkdir("A/D");
    tree.Mkdir("A/E");
    const std::string a = tree / "A/";
    Owner owner;
    const auto events = Walk(tree / "A", 64, owner, [&](HeldPath& path, HeldPath::Event e) {
        // Stopped inside the first subfolder: its own subfolder and the
        // start folder's other two are passed over.
        if (e == HeldPath::Event::Entered && path.Depth() == 2) owner.mayEnter = false;
    });
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "enter " + a);
    ASSERT_EQ(events[1].rfind("enter " + a, 0), 0u);
    const std::string first = events[1].substr(std::strlen("enter "));
    // Whichever subfolder comes first: B has one of its own to pass over.
    std::vector<std::string> expected{"enter " + a, "enter " + first};
    if (first == a + "B/") expected.emplace_back("pass");
    for (const char* e : {"done", "pass", "pass"})
        expected.push_back(e == std::string("done") ? "done " + first : e);
    expected.push_back("done " + a);
    EXPECT_EQ(events, expected);
}

// Under a budget of one folder, the path gives up every folder above the one
// in hand and opens each again as the walk comes back up: through "..", so
// a folder above renamed meanwhile is still found, or, when the folder in
// hand was moved away, by name from the start folder; a folder gone from
// under the walk is left quietly.
TEST(HeldPath, AFolderGivenUpIsOpenedAgainThroughItsParentOrFromTheStart) {
    struct Case {
        const char* what;
        bool letGo;        // the path lets go of its folders (under a large budget)
        const char* from;  // renamed while the walk is in T/a/b/c ...
        const char* to;    // ... to this
        bool removeParent; // and then T/a/b goes
    };
    for (const Case c : {Case{"as it was", false, nullptr, nullptr, false},
                         Case{"let go of", true, nullptr, nullptr, false},
                         Case{"above renamed", false, "a", "a2", false},
                         Case{"in hand moved away", false, "a/b/c", "c2", false},
                         Case{"parent gone", false, "a/b/c", "c2", true}}) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.Mkdir("T/a/b/c");
        const std::string t = tree / "T/";
        Owner owner;
        const auto events = Walk(
            tree / "T", c.letGo ? 64 : 1, owner,
            [&](HeldPath& path, HeldPath::Event e) {
                if (e != HeldPath::Event::Entered || path.Path() != t + "a/b/c/") return;
                if (c.letGo) path.LetGoOfPath();
                if (c.from) {
                    ASSERT_EQ(std::rename((t + c.from).c_str(), (t + c.to).c_str()), 0);
                }
                if (c.removeParent) {
                    ASSERT_EQ(::rmdir((t + "a/b").c_str()), 0);
                }
            },
            c.from == nullptr);
        EXPECT_EQ(events, (std::vector<std::string>{
                              "enter " + t,
                              "enter " + t + "a/",
                              "enter " + t + "a/b/",
                              "enter " + t + "a/b/c/",
                              "done " + t + "a/b/c/",
                              "done " + t + "a/b/" + (c.removeParent ? " (closed)" : ""),
                              "done " + t + "a/",
                              "done " + t,
                          }));
        EXPECT_EQ(owner.told, std::vector<std::string>{});
    }
}

// A file system that shows links as what they point at (as sshfs does with
// follow_symlinks) makes a folder that holds its own parent, and one that
// holds itself: neither is entered, and the owner is told which folder
// above each one is.
TEST(HeldPath, AFolderAlreadyOnThePathIsNotEntered) {
    TempTree tree;
    tree.File("L/a1", 1);
    tree.File("L/B/b1", 2);
    tree.Symlink("..", "L/B/up");
    tree.Symlink(".", "L/self");
    FuseMount mount(tree / "L", {.hangPattern = {}, .followLinks = true});
    SKIP_WITHOUT_MOUNT(mount);
    const std::string top = mount.Path() + "/";
    for (const std::size_t held : {std::size_t{1}, std::size_t{64}}) {
        SCOPED_TRACE(held);
        Owner owner;
        std::vector<std::string> events = Walk(mount.Path(), held, owner);
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, (std::vector<std::string>{
                              "done " + top,
                              "done " + top + "B/",
                              "done " + top + "B/up/ (closed)",
                              "done " + top + "self/ (closed)",
                              "enter " + top,
                              "enter " + top + "B/",
                              "enter " + top + "B/up/ (closed)",
                              "enter " + top + "self/ (closed)",
                          }));
        std::sort(owner.told.begin(), owner.told.end());
        EXPECT_EQ(owner.told, (std::vector<std::string>{"loop " + top + "B/up/ is " + top,
                                                        "loop " + top + "self/ is " + top}));
    }
}

// Out of descriptors, the path asks its owner to let go of what it holds,
// lets go of its own folders and tries again: it misses nothing. With no
// descriptor at all beyond the start folder, the folder it cannot open is
// told, and the walk goes on.
TEST(HeldPath, OutOfDescriptorsItLetsGoAndMissesNothing) {
    if (testsupport::kSanitizerNeedsDescriptors)
        GTEST_SKIP() << "the sanitizer needs free descriptors";
    TempTree tree;
    tree.Chain("T/chain", 40, "d", "f");
    for (int i = 0; i < 10; ++i)
        tree.Mkdir("T/wide/s" + std::to_string(i));
    const std::vector<std::string> expected = Expected(tree / "T/");
    Owner owner;
    std::vector<std::string> events;
    {
        // The start folder, the folder in hand and the one it opens.
        const testsupport::ScarceDescriptors table(3);
        events = Walk(tree / "T", 64, owner, {}, false);
    }
    EXPECT_EQ(events, expected);
    EXPECT_GT(owner.letGo, 0);
    EXPECT_EQ(owner.told, std::vector<std::string>{});

    TempTree small;
    small.Mkdir("S/Sub");
    const std::string s = small / "S/";
    Owner none;
    {
        const testsupport::ScarceDescriptors table(1);
        events = Walk(small / "S", 64, none, {}, false);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"enter " + s, "enter " + s + "Sub/ (closed)",
                                                "done " + s + "Sub/ (closed)", "done " + s}));
    EXPECT_EQ(none.told,
              (std::vector<std::string>{"not opened " + s + "Sub/: " + std::strerror(EMFILE)}));
}

} // namespace
