// The search over trees built to break it: entries swapped under the walk,
// depth beyond any path length, a huge folder, hostile names, and a tree that
// another thread keeps changing. Each case has one defined outcome, and
// nothing in the tree is lost or opened that should not be.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/system/UniqueFd.h"
#include "results/ResultModel.h"
#include "search/FolderWalk.h"
#include "search/SizeReadAhead.h"
#include "window/Unit3.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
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
            if (e->d_type == DT_REG) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Calls `swap` once, on the walk's thread, when the first row of the walk is
// complete: the rest of that folder's listing has been read by then.
class AfterFirstRow {
public:
    explicit AfterFirstRow(const std::function<void()>& swap) {
        SetCompletedRowHook([this, swap](const std::string&) {
            if (!done_.exchange(true)) swap();
        });
    }
    ~AfterFirstRow() { SetCompletedRowHook({}); }

private:
    std::atomic<bool> done_{false};
};

TEST(HostileTree, AFileReplacedByASpecialFileAfterTheListingIsNeverOpened) {
    // Without helpers the walk reads the sizes a few files at a time as it
    // examines them, so the swap after the first row is seen by the files of
    // the next take. Helpers may read a size before the swap (the file was
    // regular then) or after it: either way nothing special is opened.
    constexpr std::size_t kTake = SizeReadAhead::kTakeAlone;
    static_assert(kTake >= 3, "the swapped files must be in the second take");
    constexpr std::size_t kFiles = 2 * kTake;
    const std::size_t swapped[] = {kTake + 1, kTake + 2};
    for (const int helpers : {0, 1}) {
        SCOPED_TRACE(helpers);
        TempTree tree;
        for (std::size_t i = 0; i < kFiles; ++i)
            tree.File("W/f" + std::to_string(i), 10);
        const std::vector<std::string> order = ListingOrder(tree / "W");
        ASSERT_EQ(order.size(), kFiles);
        // Made beside the walked folder, then moved over files the walk has
        // already listed as regular files but not yet looked at.
        tree.Fifo("stage/fifo");
        BlockedFifoWriter writer(tree / "stage/fifo");
        const bool device = !tree.DeadDevice("stage/device").empty();
        AfterFirstRow swap([&] {
            ::rename((tree / "stage/fifo").c_str(), (tree / "W/" + order[swapped[0]]).c_str());
            if (device)
                ::rename((tree / "stage/device").c_str(),
                         (tree / "W/" + order[swapped[1]]).c_str());
        });

        TForm3 form;
        form.SetReadAheadHelpers(helpers);
        Prepare(form, tree / "W", "*.*");
        ASSERT_TRUE(Search(form));
        EXPECT_TRUE(writer.Blocked()) << "the FIFO swapped in was opened";
        std::vector<Row> expected;
        expected.reserve(order.size());
        for (const std::string& name : order)
            expected.push_back({name, tree / "W/", "10 Bytes"});
        // Read as what they now are: special files the user may read, size 0.
        std::vector<Row> rows = Rows(form);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t k = 0; k < (device ? 2u : 1u); ++k) {
            const std::size_t i = swapped[k];
            if (helpers == 0 || rows[i].size == " Bytes") expected[i].size = " Bytes";
        }
        EXPECT_EQ(rows, expected);
        EXPECT_EQ(form.Label1->text(), QString::number(kFiles));
    }
}

// The files of the watched folders opened by anyone while it lives, by name;
// folders opened are not counted.
class OpenWatch {
public:
    explicit OpenWatch(const std::vector<std::string>& folders)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const std::string& folder : folders)
            ok_ =
                ok_ && fd_.valid() && ::inotify_add_watch(fd_.get(), folder.c_str(), IN_OPEN) >= 0;
    }
    bool Watching() const { return ok_; }
    std::vector<std::string> FilesOpened() const {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[16 * 1024];
        ssize_t got = 0;
        while ((got = ::read(fd_.get(), buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_ISDIR) == 0 && event->len > 0)
                    names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    platform::UniqueFd fd_;
    bool ok_ = true;
};

TEST(HostileTree, ASearchOpensNoFileItReads) {
    // A size and whether it may be read are asked of the kernel; opening a
    // file would wake on-access scanners and whoever watches it, and is not
    // needed for either answer.
    TempTree tree;
    tree.File("W/a", 10);
    tree.File("W/S/b", 5000);
    tree.File("W/S/locked", 7000, 0);
    const bool root = testsupport::RunningAsRoot();
    const std::optional<std::string> locked =
        root ? std::optional<std::string>{"7,000 Bytes"} : std::nullopt;
    const std::string w = tree / "W/", s = tree / "W/S/";
    for (const bool filter : {false, true}) {
        for (const int helpers : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << helpers << " helpers, filter " << filter);
            OpenWatch watch({tree / "W", tree / "W/S"});
            ASSERT_TRUE(watch.Watching());
            TForm3 form;
            form.SetReadAheadHelpers(helpers);
            Prepare(form, tree / "W", "*.*", filter ? std::optional<QString>{"100"} : std::nullopt);
            ASSERT_TRUE(Search(form));
            EXPECT_EQ(watch.FilesOpened(), std::vector<std::string>{});
            std::vector<Row> expected;
            if (!filter || root) expected.push_back({"locked", s, locked});
            expected.push_back({"b", s, "5,000 Bytes"});
            if (!filter) expected.push_back({"a", w, "10 Bytes"});
            std::vector<Row> rows = Rows(form);
            std::sort(rows.begin(), rows.end(),
                      [](const Row& x, const Row& y) { return x.name > y.name; });
            EXPECT_EQ(rows, expected);
        }
    }
}

// What a whole search of `folder` for every file left in the window, with
// `hook` called at every listing the walk starts.
struct Walked {
    bool ended = false;
    std::vector<Row> rows;
    QString count;
    QString status;
};

Walked WalkWatched(const std::string& folder, platform::ListingHook hook) {
    Walked walked;
    platform::SetListingHook(std::move(hook));
    {
        TForm3 form;
        Prepare(form, folder, "*.*");
        walked.ended = Search(form);
        walked.rows = Rows(form);
        walked.count = form.Label1->text();
        walked.status = form.Label4->text();
    } // the window waits for its worker
    platform::SetListingHook({});
    return walked;
}

// The open descriptors of the process, as the calling thread sees them.
std::size_t OpenDescriptors() {
    return testsupport::EntryNames("/proc/thread-self/fd").size();
}

TEST(HostileTree, AChainDeeperThanAnyPathIsListedWholeWithFewDescriptors) {
    // 3,000 folders "d", one file "f" in each and in the start folder: the
    // deepest paths are far beyond PATH_MAX.
    constexpr int kDepth = 3000;
    TempTree tree;
    const std::string deepest = tree.Chain("C", kDepth, "d", "f");
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));

    const std::size_t before = OpenDescriptors();
    std::atomic<std::size_t> atBottom{0};
    const Walked walked = WalkWatched(tree / "C", [&](const std::string& folder, int attrMask) {
        if (folder == deepest + "/" && attrMask == platform::kListFiles)
            atBottom = OpenDescriptors();
    });
    ASSERT_TRUE(walked.ended);

    // Every file, deepest first, each with its whole folder as text.
    ASSERT_EQ(walked.rows.size(), static_cast<std::size_t>(kDepth + 1));
    std::string folder = deepest + "/";
    for (const Row& row : walked.rows) {
        ASSERT_EQ(row, (Row{"f", folder, " Bytes"}));
        folder.resize(folder.size() - 2); // up one "d/"
    }
    EXPECT_EQ(walked.count, QString::number(kDepth + 1));
    EXPECT_EQ(walked.status.toStdString(), tree / "C/f");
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
        const std::string deepest = tree.Chain("C", 200, "d", "f");
        std::string twentieth = tree / "C";
        for (int i = 0; i < 20; ++i)
            twentieth += "/d";
        const Walked walked = WalkWatched(tree / "C", [&](const std::string& folder, int attrMask) {
            if (folder != deepest + "/" || attrMask != platform::kListEverything) return;
            c.change(tree, twentieth);
            // A newcomer in its place, holding a file the walk must not list.
            ::mkdir(twentieth.c_str(), 0755);
            ::close(::open((twentieth + "/intruder").c_str(), O_WRONLY | O_CREAT, 0644));
        });
        ASSERT_TRUE(walked.ended);
        EXPECT_EQ(walked.rows.size(), static_cast<std::size_t>(c.rows));
        for (const Row& row : walked.rows)
            EXPECT_EQ(row.name, "f");
        EXPECT_EQ(walked.rows.back(), (Row{"f", tree / "C/", " Bytes"}));
        EXPECT_EQ(walked.count, QString::number(c.rows));
    }
}

TEST(HostileTree, ThreeHundredThousandFilesInOneFolder) {
    constexpr int kFiles = 300000;
    // Generous: sanitizer builds run several times slower.
    constexpr int kTimeoutMs = 100000;
    TempTree tree;
    const std::string big = tree.ManyFiles("Big", kFiles, "f") + "/";
    TForm3 form;
    Prepare(form, tree / "Big", "*.*");
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));

    // Each file once, nothing else, every row complete.
    const ResultModel& rows = *form.Results();
    ASSERT_EQ(rows.rowCount(), kFiles);
    std::vector<bool> seen(kFiles, false);
    for (int r = 0; r < kFiles; ++r) {
        const std::string_view name = rows.Row(r).NameBytes();
        ASSERT_EQ(name[0], 'f');
        const int number = std::stoi(std::string(name.substr(1)));
        ASSERT_FALSE(seen[number]) << name;
        seen[number] = true;
        ASSERT_EQ(rows.FolderBytes(r), big);
        ASSERT_EQ(rows.SizeOf(r), 0);
    }
    EXPECT_EQ(form.Label1->text(), QString::number(kFiles));
}

// Another thread keeps changing a tree while the real walk runs over it,
// again and again: files and folders created, deleted and renamed, folders
// replaced by files and links (to "/", to their own parent, to nothing),
// regular files replaced by FIFOs whose writers wait in open(). Each walk
// must end, every row it shows must be a complete, counted row or a row
// without a size, and no FIFO may ever be opened.
class Churn {
public:
    static constexpr int kFolders = 4;
    static constexpr int kFiles = 200; // a listing read in one go, then looked at for a while
    static constexpr int kFifos = 12;

    explicit Churn(TempTree& tree) : tree_(tree) {
        for (int f = 0; f < kFolders; ++f) {
            for (int i = 0; i < kFiles; ++i) {
                tree.File(Rel(f, "f" + std::to_string(i)), i);
                tree.File(Rel(f, "S0/f" + std::to_string(i)), i);
            }
            tree.File(Rel(f, "S1/deep/x"), 1);
        }
        for (int p = 0; p < kFifos; ++p) {
            tree.Fifo("stage/fifo" + std::to_string(p));
            writers_.push_back(std::make_unique<BlockedFifoWriter>(Staged(p)));
            where_.emplace_back();
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Churn() { Stop(); }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool NoFifoOpened() const {
        return std::all_of(writers_.begin(), writers_.end(),
                           [](const auto& w) { return w->Blocked(); });
    }
    int Changes() const { return changes_; }

private:
    static std::string Rel(int folder, const std::string& rel) {
        return "T/F" + std::to_string(folder) + "/" + rel;
    }
    std::string Slot(int folder, const std::string& rel) const { return tree_ / Rel(folder, rel); }
    std::string Staged(int fifo) const { return tree_ / ("stage/fifo" + std::to_string(fifo)); }

    void Run() {
        std::mt19937 random(20240611); // the same changes each run, not the same timing
        const auto pick = [&](int n) { return static_cast<int>(random() % n); };
        while (!stop_) {
            const int f = pick(kFolders);
            const std::string file =
                Slot(f, (pick(2) ? "S0/f" : "f") + std::to_string(pick(kFiles)));
            const std::string folder = Slot(f, pick(2) ? "S1" : "S0");
            switch (pick(10)) {
            case 0: // a file deleted, or made again
                if (::unlink(file.c_str()) != 0)
                    ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                break;
            case 1: // a file renamed into another folder
                ::rename(file.c_str(),
                         Slot(pick(kFolders), "f" + std::to_string(pick(kFiles))).c_str());
                break;
            case 2: // a folder made, or removed
                if (::rmdir((file + ".d").c_str()) != 0) ::mkdir((file + ".d").c_str(), 0755);
                break;
            case 3: // a folder renamed into another folder
                ::rename(folder.c_str(), Slot(pick(kFolders), pick(2) ? "S1" : "S0").c_str());
                break;
            case 4: // a folder replaced by a file or a link, and back
                if (::rename(folder.c_str(), (tree_ / "stage/parked").c_str()) == 0) {
                    const char* targets[] = {"/", "..", "/nonexistent"};
                    if (pick(4) == 0)
                        ::close(::open(folder.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                    else
                        ::symlink(targets[pick(3)], folder.c_str());
                    std::this_thread::yield();
                    ::unlink(folder.c_str());
                    ::rename((tree_ / "stage/parked").c_str(), folder.c_str());
                }
                break;
            default: { // a regular file replaced by a FIFO with a waiting writer, and back
                const int p = pick(kFifos);
                if (where_[p].empty()) {
                    // Over a file that has been there a while: the walk may
                    // have listed it as a regular file just now.
                    if (::rename(Staged(p).c_str(), file.c_str()) == 0) where_[p] = file;
                } else if (::rename(where_[p].c_str(), Staged(p).c_str()) == 0) {
                    ::close(::open(where_[p].c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
                    where_[p].clear();
                }
                break;
            }
            }
            ++changes_;
            std::this_thread::yield();
        }
    }

    TempTree& tree_;
    std::vector<std::unique_ptr<BlockedFifoWriter>> writers_;
    std::vector<std::string> where_; // where each FIFO is in the tree; empty: staged
    std::atomic<bool> stop_{false};
    std::atomic<int> changes_{0};
    std::thread thread_;
};

TEST(HostileTree, AWalkOverATreeThatKeepsChangingEndsAndNeverOpensASpecialFile) {
    constexpr int kWalks = 50;
    TempTree tree;
    tree.Mkdir("stage");
    Churn churn(tree);
    TForm3 form;
    const std::string walked = tree / "T/";
    int rowsSeen = 0;
    for (int walk = 0; walk < kWalks; ++walk) {
        SCOPED_TRACE(walk);
        Prepare(form, tree / "T", "*");
        ASSERT_TRUE(Search(form)) << "the walk hung";
        int counted = 0;
        for (const Row& row : Rows(form)) {
            ASSERT_EQ(row.folder.compare(0, walked.size(), walked), 0) << row.folder;
            ASSERT_FALSE(row.name.empty());
            counted += row.size ? 1 : 0;
        }
        rowsSeen += form.Results()->rowCount();
        ASSERT_EQ(form.Label1->text(), QString::number(counted));
    }
    churn.Stop();
    EXPECT_GT(churn.Changes(), kWalks) << "the tree hardly changed";
    EXPECT_GT(rowsSeen, kWalks * Churn::kFiles) << "the walks hardly saw the tree";
    EXPECT_TRUE(churn.NoFifoOpened());
}

} // namespace
