// The search over trees built to break it: entries swapped under the walk,
// depth beyond any path length, a huge folder, hostile names, and a tree that
// another thread keeps changing. Each case has one defined outcome, and
// nothing in the tree is lost or opened that should not be.
#include "TestSupport.h"
#include "WindowSupport.h"

#include "platform/EntryListing.h"
#include "results/ResultModel.h"
#include "search/SearchRun.h"
#include "window/Unit3.h"

#include <QLabel>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using testsupport::BlockedFifoWriter;
using testsupport::Prepare;
using testsupport::Row;
using testsupport::Rows;
using testsupport::Search;
using testsupport::TempTree;

// The names of a folder in the order the file system lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_type == DT_REG) names.push_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Calls `swap` once, on the walk's thread, when the first row of the walk is
// complete: the rest of that folder's listing has been read by then.
class AfterFirstRow {
public:
    explicit AfterFirstRow(std::function<void()> swap) {
        SetCompletedRowHook([this, swap](const std::string&) {
            if (!done_.exchange(true)) swap();
        });
    }
    ~AfterFirstRow() { SetCompletedRowHook({}); }

private:
    std::atomic<bool> done_{false};
};

TEST(HostileTree, AFileReplacedByASpecialFileAfterTheListingIsNeverOpened) {
    TempTree tree;
    for (int i = 0; i < 8; ++i)
        tree.file("W/f" + std::to_string(i), 10);
    const std::vector<std::string> order = ListingOrder(tree / "W");
    ASSERT_EQ(order.size(), 8u);
    // Made beside the walked folder, then moved over files the walk has
    // already listed as regular files but not yet looked at.
    tree.fifo("stage/fifo");
    BlockedFifoWriter writer(tree / "stage/fifo");
    const bool device = !tree.deadDevice("stage/device").empty();
    AfterFirstRow swap([&] {
        ::rename((tree / "stage/fifo").c_str(), (tree / "W/" + order[1]).c_str());
        if (device) ::rename((tree / "stage/device").c_str(), (tree / "W/" + order[2]).c_str());
    });

    TForm3 form;
    Prepare(form, tree / "W", "*.*");
    ASSERT_TRUE(Search(form));
    EXPECT_TRUE(writer.Blocked()) << "the FIFO swapped in was opened";
    std::vector<Row> expected;
    for (const std::string& name : order)
        expected.push_back({name, tree / "W/", "10 Bytes"});
    // Read as what they now are: special files the user may read, size 0.
    expected[1].size = " Bytes";
    if (device) expected[2].size = " Bytes";
    EXPECT_EQ(Rows(form), expected);
    EXPECT_EQ(form.Label1->text(), "8");
}

// The open descriptors of this process.
std::size_t OpenDescriptors() {
    return testsupport::EntryNames("/proc/self/fd").size();
}

TEST(HostileTree, AChainDeeperThanAnyPathIsListedWholeWithFewDescriptors) {
    // 3,000 folders "d", one file "f" in each and in the start folder: the
    // deepest paths are far beyond PATH_MAX.
    constexpr int kDepth = 3000;
    TempTree tree;
    const std::string deepest = tree.chain("C", kDepth, "d", "f");
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));

    const std::size_t before = OpenDescriptors();
    std::atomic<std::size_t> atBottom{0};
    platform::SetListingHook([&](const std::string& folder, int attrMask) {
        if (folder == deepest + "/" && attrMask == platform::kListFiles)
            atBottom = OpenDescriptors();
    });
    TForm3 form;
    Prepare(form, tree / "C", "*.*");
    const bool ended = Search(form);
    platform::SetListingHook({});
    ASSERT_TRUE(ended);

    // Every file, deepest first, each with its whole folder as text.
    const std::vector<Row> rows = Rows(form);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDepth + 1));
    std::string folder = deepest + "/";
    for (const Row& row : rows) {
        ASSERT_EQ(row, (Row{"f", folder, " Bytes"}));
        folder.resize(folder.size() - 2); // up one "d/"
    }
    EXPECT_EQ(form.Label1->text(), QString::number(kDepth + 1));
    EXPECT_EQ(form.Label4->text().toStdString(), tree / "C/f");
    // A walk this deep holds a few dozen folders open, not thousands.
    ASSERT_GT(atBottom.load(), 0u);
    EXPECT_LT(atBottom.load(), before + 100);
}

// A chain whose 20th folder changes while the walk is 200 folders down, far
// below the folders it holds open.
struct AncestorChange {
    const char* what;
    void (*change)(TempTree& tree, const std::string& twentieth);
    int rows; // the files of the chain still listed
};

const AncestorChange kAncestorChanges[] = {
    // Moved elsewhere whole, with a new folder of the same name in its place:
    // the walk comes back up through the moved folders, lists them all (where
    // they were), and never enters the newcomer.
    {"moved",
     [](TempTree& tree, const std::string& twentieth) {
         ::rename(twentieth.c_str(), (tree / "moved").c_str());
     },
     201},
    // Deleted with everything below it, and a new folder in its place: the
    // files above it are still listed, the rest is gone.
    {"deleted", [](TempTree&, const std::string& twentieth) { testsupport::RemoveAll(twentieth); },
     20},
};

TEST(HostileTree, AFolderChangedFarAboveTheWalkEndsOnlyWhatIsGone) {
    for (const AncestorChange& c : kAncestorChanges) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const std::string deepest = tree.chain("C", 200, "d", "f");
        std::string twentieth = tree / "C";
        for (int i = 0; i < 20; ++i)
            twentieth += "/d";
        platform::SetListingHook([&](const std::string& folder, int attrMask) {
            if (folder != deepest + "/" || attrMask != platform::kListEverything) return;
            c.change(tree, twentieth);
            // A newcomer in its place, holding a file the walk must not list.
            ::mkdir(twentieth.c_str(), 0755);
            ::close(::open((twentieth + "/intruder").c_str(), O_WRONLY | O_CREAT, 0644));
        });
        TForm3 form;
        Prepare(form, tree / "C", "*.*");
        const bool ended = Search(form);
        platform::SetListingHook({});
        ASSERT_TRUE(ended);
        const std::vector<Row> rows = Rows(form);
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
        for (const Row& row : rows)
            EXPECT_EQ(row.name, "f");
        EXPECT_EQ(rows.back(), (Row{"f", tree / "C/", " Bytes"}));
        EXPECT_EQ(form.Label1->text(), QString::number(c.rows));
    }
}

} // namespace
