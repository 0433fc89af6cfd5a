// The search over trees built to break it: entries swapped under the walk,
// depth beyond any path length, a huge folder, hostile names, and a tree that
// another thread keeps changing. Each case has one defined outcome, and
// nothing in the tree is lost or opened that should not be.
#include "TestSupport.h"
#include "WindowSupport.h"

#include "results/ResultModel.h"
#include "search/SearchRun.h"
#include "window/Unit3.h"

#include <QLabel>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
