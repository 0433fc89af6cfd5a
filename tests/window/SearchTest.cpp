// The whole search through the real window: walk order, rows, labels, the
// size filter, stopping, overlapping runs and closing during a walk.
#include "support/TestSupport.h"
#include "support/WalkSupport.h"
#include "support/WindowSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TGauge.h"
#include "results/ResultModel.h"
#include "search/FolderWalk.h"
#include "window/Unit3.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using testsupport::TempTree;

using testsupport::ExpectIdle;
using testsupport::FoldersAbove;
using testsupport::Gate;
using testsupport::kSearchTimeoutMs;
using testsupport::Names;
using testsupport::Prepare;
using testsupport::Row;
using testsupport::Rows;
using testsupport::Search;

struct ListingCall {
    std::string folder;
    int attrMask;
    std::thread::id thread;
};

// Records every listing the walk starts; optionally stops at one of them.
class ListingRecorder {
public:
    explicit ListingRecorder(const std::function<bool(const std::string&, int)>& stopAt = {}) {
        platform::SetListingHook([this, stopAt](const std::string& folder, int attrMask) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back({folder, attrMask, std::this_thread::get_id()});
            }
            if (stopAt && stopAt(folder, attrMask)) gate.Wait();
        });
    }
    ~ListingRecorder() {
        gate.Release();
        platform::SetListingHook({});
    }
    std::vector<ListingCall> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    Gate gate;

private:
    std::mutex mutex_;
    std::vector<ListingCall> calls_;
};

// The last name a plain listing of `folder` returns, "." and ".." included.
std::string LastEntry(const std::string& folder) {
    std::string last;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            last = e->d_name;
        ::closedir(d);
    }
    return last;
}

class SearchTest : public ::testing::Test {
protected:
    TForm3 form;
    TempTree tree;
};

TEST_F(SearchTest, SubfolderRowsComeBeforeTheFolderOwnFiles) {
    tree.File("A/a1", 3);
    tree.File("A/B/b1", 1);
    tree.File("A/B/b2", 2);
    // With or without the trailing separator, folder cells end in exactly one.
    for (const std::string& start : {tree / "A", tree / "A/"}) {
        SCOPED_TRACE(start);
        Prepare(form, start, "*.*");
        ASSERT_TRUE(Search(form));
        const std::string a = tree / "A/";
        const std::string b = tree / "A/B/";
        EXPECT_EQ(
            Rows(form),
            (std::vector<Row>{{"b1", b, "1 Bytes"}, {"b2", b, "2 Bytes"}, {"a1", a, "3 Bytes"}}))
            << "b1 and b2 may only swap with the file system's listing order";
        EXPECT_EQ(form.Label1->text(), "3");
        EXPECT_EQ(form.Label4->text().toStdString(), a + "a1");
        ExpectIdle(form);
    }
}

TEST_F(SearchTest, EveryFileMatchesStarDotStarButNoFolderBecomesARow) {
    tree.File("A/noext", 4);
    tree.File("A/.hidden", 5);
    tree.File("A/dot.txt", 0);
    tree.File("A/sub/.deep", 1);
    tree.Fifo("A/pipe");
    tree.Symlink("noext", "A/tofile");
    tree.Symlink("/nonexistent/target", "A/dangling");
    tree.Symlink(".", "A/sub/loop"); // a folder link loop: never followed
    tree.Symlink("sub", "A/tosub");
    tree.File(std::string("A/bad\xff\xfe.bin"), 6);
    tree.File("A/tab\tand\nnewline", 7);
    tree.Socket("A/socket");
    tree.Symlink("/", "A/toroot"); // a link to a folder: neither a row nor walked
    tree.Symlink("pipe", "A/topipe");
    const bool device = !tree.DeadDevice("A/device").empty(); // only root may make one
    // Whoever opened the FIFO for reading would let this writer go.
    testsupport::BlockedFifoWriter writer(tree / "A/pipe");

    Prepare(form, tree / "A", "*.*");
    ASSERT_TRUE(Search(form));
    EXPECT_TRUE(writer.Blocked()) << "the FIFO was opened";
    const std::string a = tree / "A/";
    std::vector<Row> rows = Rows(form);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (Row{".deep", tree / "A/sub/", "1 Bytes"}));
    std::vector<Row> expected = {
        {".deep", tree / "A/sub/", "1 Bytes"},
        {".hidden", a, "5 Bytes"},
        {std::string("bad\xff\xfe.bin"), a, "6 Bytes"},
        {"dangling", a, std::nullopt}, // no readable size: no size cell
        {"dot.txt", a, " Bytes"},
        {"noext", a, "4 Bytes"},
        {"pipe", a, " Bytes"}, // never opened, so no hang
        {"socket", a, " Bytes"},
        {"tab\tand\nnewline", a, "7 Bytes"},
        {"tofile", a, "4 Bytes"},
        {"topipe", a, " Bytes"},
    };
    // Never opened: opening it would fail, and leave the row without a size.
    if (device) expected.push_back({"device", a, " Bytes"});
    const auto byName = [](const Row& x, const Row& y) { return x.name < y.name; };
    std::sort(rows.begin(), rows.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(form.Label1->text(), QString::number(expected.size() - 1))
        << "the row without a size is not counted";
    // The name is shown decoded, but the row keeps its bytes.
    const int bad = [&] {
        for (int r = 0; r < form.Results()->rowCount(); ++r)
            if (form.Results()->Row(r).NameBytes() == "bad\xff\xfe.bin") return r;
        return -1;
    }();
    ASSERT_GE(bad, 0);
    EXPECT_EQ(form.Results()->Caption(bad), QString::fromUtf8("bad\xef\xbf\xbd\xef\xbf\xbd.bin"));
}

TEST_F(SearchTest, EmptyMaskFindsNothingButWalksEveryFolder) {
    tree.File("A/x.txt", 1);
    tree.File("A/B/C/y.txt", 1);
    form.Label1->setText("Label1");
    ListingRecorder recorder;
    Prepare(form, tree / "A", "");
    ASSERT_TRUE(Search(form));
    EXPECT_TRUE(Rows(form).empty());
    EXPECT_EQ(form.Label1->text(), "0");
    std::set<std::string> walked;
    for (const auto& call : recorder.Calls())
        if (call.attrMask == platform::kListFiles) walked.insert(call.folder);
    EXPECT_EQ(walked, (std::set<std::string>{tree / "A/", tree / "A/B/", tree / "A/B/C/"}));
}

TEST_F(SearchTest, StatusLineShowsTheLastEntrySeenWhenNoFileMatches) {
    const std::string empty = tree.Mkdir("E");
    Prepare(form, empty, "*.*");
    ASSERT_TRUE(Search(form));
    EXPECT_EQ(form.Label4->text().toStdString(), empty + "/" + LastEntry(empty));
    EXPECT_EQ(form.Label1->text(), "0");
}

TEST_F(SearchTest, TheStatusLineShowsMarkupInNamesAsTyped) {
    // As the labels show them, and as a screen reader reads them.
    const auto shown = [](QLabel* label) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        return a ? a->text(QAccessible::Name) : QString();
    };
    // A folder path that reads as markup, and a file name that does.
    const struct {
        std::string folder;
        std::string file;
    } cases[] = {
        {"<b>x</b>", "<img src=q.png>"},
        {"<table><tr><td>t", "<font color=red>r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.file);
        TempTree markup;
        markup.File(c.folder + "/" + c.file, 1);
        Prepare(form, markup / c.folder, "*");
        ASSERT_TRUE(Search(form));
        const QString expected = QString::fromStdString(markup / c.folder + "/" + c.file);
        EXPECT_EQ(form.Label4->text(), expected);
        EXPECT_EQ(shown(form.Label4), expected);
        EXPECT_EQ(form.Label1->text(), "1");
        EXPECT_EQ(shown(form.Label1), QStringLiteral("Nº DE ARCHIVOS: 1"));
    }
}

TEST_F(SearchTest, RootFolderGetsNoSecondSeparator) {
    // Stop at once inside "/": only its own files are listed, no subfolder.
    ListingRecorder recorder([](const std::string&, int) {
        SearchRunning.store(false);
        return false;
    });
    Prepare(form, "/", "no-such-file-*.buscador");
    ASSERT_TRUE(Search(form));
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].folder, "/");
    EXPECT_EQ(calls[0].attrMask, platform::kListEverything);
    EXPECT_EQ(calls[1].folder, "/");
    EXPECT_EQ(calls[1].attrMask, platform::kListFiles);
    EXPECT_TRUE(form.Label4->text().startsWith("/"));
    EXPECT_FALSE(form.Label4->text().startsWith("//"));
}

struct ThresholdCase {
    const char* threshold;
    std::vector<std::string> listed;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << "threshold " << testing::PrintToString(std::string(c.threshold));
}

// The threshold as a test name: letters and digits as typed, the other
// characters spelt out ("   500" is "threshold_sp_sp_sp_500").
std::string ThresholdName(const testing::TestParamInfo<ThresholdCase>& info) {
    std::string name = "threshold";
    const std::string text = info.param.threshold;
    if (text.empty()) return name + "_empty";
    bool inWord = false; // the last character was a letter or digit
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (!inWord) name += '_';
            name += ch;
            inWord = true;
            continue;
        }
        inWord = false;
        switch (ch) {
        case ' ':
            name += "_sp";
            break;
        case '+':
            name += "_plus";
            break;
        case '-':
            name += "_minus";
            break;
        case '$':
            name += "_dollar";
            break;
        case '.':
            name += "_dot";
            break;
        default:
            name += "_x" + std::to_string(static_cast<unsigned char>(ch));
        }
    }
    return name;
}

class SizeFilterTest : public SearchTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(SizeFilterTest, ListsOnlyFilesLargerThanTheThreshold) {
    for (int size : {0, 500, 501, 1000, 1001})
        tree.File("F/f" + std::to_string(size), size);
    Prepare(form, tree / "F", "*.*", QString::fromUtf8(GetParam().threshold));
    ASSERT_TRUE(Search(form));
    std::vector<std::string> names = Names(Rows(form));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, GetParam().listed);
    EXPECT_EQ(form.Label1->text(), QString::number(GetParam().listed.size()));
}

const std::vector<std::string> kAll = {"f0", "f1000", "f1001", "f500", "f501"};
const std::vector<std::string> kAbove500 = {"f1000", "f1001", "f501"};

INSTANTIATE_TEST_SUITE_P(
    Thresholds, SizeFilterTest,
    ::testing::Values(ThresholdCase{"1000", {"f1001"}}, ThresholdCase{"500", kAbove500},
                      ThresholdCase{"   500", kAbove500}, ThresholdCase{"+500", kAbove500},
                      ThresholdCase{"$1F4", kAbove500}, ThresholdCase{"0x1F4", kAbove500},
                      ThresholdCase{"-5", kAll}, ThresholdCase{"", {}}, ThresholdCase{"500 ", {}},
                      ThresholdCase{"5e2", {}}, ThresholdCase{"1.000", {}}),
    ThresholdName);

TEST_F(SearchTest, StopFinishesThePathBackUpAndEntersNoOtherFolder) {
    // A/{a1, B/{b1, C/{c1, c2}, D/{d1}}, E/{e1}}: stop while C's files are listed.
    for (const char* f : {"A/a1", "A/B/b1", "A/B/C/c1", "A/B/C/c2", "A/B/D/d1", "A/E/e1"})
        tree.File(f, 1);
    const std::string c = tree / "A/B/C/";
    ListingRecorder recorder([c](const std::string& folder, int attrMask) {
        return folder == c && attrMask == platform::kListFiles;
    });
    Prepare(form, tree / "A", "*.*");
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(recorder.gate.WaitReached());
    const std::size_t callsBeforeStop = recorder.Calls().size();
    form.Button2->click();
    ExpectIdle(form); // at once, while the worker still has its path to finish
    form.Edit1->setText("nothing-matches-this"); // read once: changes nothing now
    recorder.gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));

    // After the stop only the file listings of B and A, on the way back up.
    const auto calls = recorder.Calls();
    std::vector<std::string> after;
    for (std::size_t i = callsBeforeStop; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].attrMask, platform::kListFiles) << calls[i].folder;
        after.push_back(calls[i].folder);
    }
    EXPECT_EQ(after, (std::vector<std::string>{tree / "A/B/", tree / "A/"}));
    const auto names = Names(Rows(form));
    ASSERT_GE(names.size(), 4u);
    const std::vector<std::string> tail(names.end() - 4, names.end());
    EXPECT_TRUE((tail == std::vector<std::string>{"c1", "c2", "b1", "a1"}) ||
                (tail == std::vector<std::string>{"c2", "c1", "b1", "a1"}))
        << testing::PrintToString(names);
    EXPECT_EQ(form.Label1->text(), QString::number(names.size()));
    ExpectIdle(form);
}

TEST_F(SearchTest, AStopBeforeTheWorkerStartsIsHonoured) {
    tree.File("A/B/deep.txt", 1);
    tree.File("A/top.txt", 1);
    Prepare(form, tree / "A", "*.*");
    testsupport::HeldWorkerStart beforeStart;
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(beforeStart.WaitReached());
    form.Button2->click(); // the worker has not raised the flag yet
    beforeStart.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    EXPECT_FALSE(SearchRunning.load()) << "the stop must not be overwritten";
    EXPECT_TRUE(Rows(form).empty()) << "a stopped run walks nothing";
    EXPECT_EQ(form.Label1->text(), "0");
    ExpectIdle(form);
}

TEST_F(SearchTest, ANewSearchDropsTheStoppedWorkersRemainingOutput) {
    // Every folder has two subfolders or none: wherever the walk is first
    // held, in whatever order the file system lists them, a folder is still
    // to come that the old worker must not enter.
    for (const char* f : {"Old/o1", "Old/S/s1", "Old/S/T/t1", "Old/S/U/u1", "Old/V/v1"})
        tree.File(f, 1);
    for (const char* f : {"New/n1", "New/M/m1"})
        tree.File(f, 2);
    const std::string old = tree / "Old/";
    // Held in the first folder whose files it lists.
    auto held = std::make_shared<std::string>();
    ListingRecorder recorder([held](const std::string& folder, int attrMask) {
        if (attrMask != platform::kListFiles || !held->empty()) return false;
        *held = folder;
        return true;
    });
    Prepare(form, tree / "Old", "*.*");
    form.Button1->click();
    ASSERT_TRUE(recorder.gate.WaitReached());
    const std::thread::id oldWorker = recorder.Calls().back().thread;
    form.Button2->click();

    // The old worker is still held when the new run starts.
    Prepare(form, tree / "New", "*.*");
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    const std::size_t callsBeforeRelease = recorder.Calls().size();
    recorder.gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs));
    QTest::qWait(200); // room for any stray batch of the old run

    EXPECT_EQ(Names(Rows(form)), (std::vector<std::string>{"m1", "n1"}));
    EXPECT_EQ(form.Label1->text(), "2");
    EXPECT_EQ(FoundCount.load(), 2) << "the old worker counted into the new run";
    // Abandoned, the old worker entered no folder although the new run
    // raised the shared flag again: it only finished the listings of the
    // folders on its path.
    const auto calls = recorder.Calls();
    std::vector<std::string> oldAfter;
    for (std::size_t i = callsBeforeRelease; i < calls.size(); ++i) {
        ASSERT_EQ(calls[i].thread, oldWorker);
        EXPECT_EQ(calls[i].attrMask, platform::kListFiles) << calls[i].folder;
        oldAfter.push_back(calls[i].folder);
    }
    EXPECT_EQ(oldAfter, FoldersAbove(*held, old)) << "held in " << *held;
    ExpectIdle(form);
}

// Holds the walk once, at the first completed row whose name `holdAt`
// accepts, until the test lets it go.
class CompletedRowHold {
public:
    explicit CompletedRowHold(const std::function<bool(const std::string&)>& holdAt) {
        SetCompletedRowHook([this, holdAt](const std::string& name) {
            if (holdAt(name) && !held_.exchange(true)) gate.Wait();
        });
    }
    ~CompletedRowHold() {
        gate.Release();
        SetCompletedRowHook({});
    }
    Gate gate;

private:
    std::atomic<bool> held_{false};
};

// The threshold is read afresh for every file: an edit during a run holds
// from the next file on, within a folder as across folders.
TEST_F(SearchTest, TheThresholdEditedDuringARunHoldsFromTheNextFile) {
    for (const char* f : {"T/A/a1", "T/A/a2", "T/A/a3", "T/t1", "T/t2", "T/t3"})
        tree.File(f, 1500);
    const std::string t = tree / "T/";
    // Without helpers the walk examines a folder's files before it lists the
    // next folder's, which the two holds below rely on.
    form.SetReadAheadHelpers(0);
    // Held at the first row, then before T's own files are listed.
    CompletedRowHold firstRow([](const std::string&) { return true; });
    ListingRecorder beforeT([t](const std::string& folder, int attrMask) {
        return folder == t && attrMask == platform::kListFiles;
    });
    Prepare(form, tree / "T", "*.*", QStringLiteral("1000"));
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(firstRow.gate.WaitReached());
    form.Edit2->setText(QStringLiteral("2000")); // the rest of A no longer passes
    firstRow.gate.Release();
    ASSERT_TRUE(beforeT.gate.WaitReached());
    form.Edit2->setText(QStringLiteral("1000")); // T's files pass again
    beforeT.gate.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));

    std::vector<std::string> names = Names(Rows(form));
    ASSERT_EQ(names.size(), 4u) << testing::PrintToString(names);
    EXPECT_EQ(names[0][0], 'a') << "the file held at";
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
              (std::vector<std::string>{"t1", "t2", "t3"}));
    EXPECT_EQ(form.Label1->text(), "4");
}

TEST_F(SearchTest, ARowCompletedAsANewSearchStartsIsNotCountedInTheNewRun) {
    for (const char* f : {"Old/o1", "Old/S/s1", "Old/S/s2"})
        tree.File(f, 1);
    for (const char* f : {"New/n1", "New/n2"})
        tree.File(f, 2);
    const std::string old = tree / "Old/";
    ListingRecorder recorder;
    // The old worker has a complete row in hand, not yet counted ...
    CompletedRowHold row([](const std::string& name) { return name[0] == 's'; });
    Prepare(form, tree / "Old", "*.*");
    form.Button1->click();
    ASSERT_TRUE(row.gate.WaitReached());
    const std::thread::id oldWorker = recorder.Calls().back().thread;
    form.Button2->click();

    // ... when a new search resets the count; its worker waits at its start.
    testsupport::HeldWorkerStart newStart;
    Prepare(form, tree / "New", "*.*");
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ASSERT_TRUE(newStart.WaitReached());
    EXPECT_EQ(FoundCount.load(), 0);

    // The old worker goes on with its row, and on up to its start folder's
    // own files: by then it has done whatever it would do with the row.
    row.gate.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto calls = recorder.Calls();
            return std::any_of(calls.begin(), calls.end(), [&](const ListingCall& c) {
                return c.thread == oldWorker && c.folder == old &&
                       c.attrMask == platform::kListFiles;
            });
        },
        kSearchTimeoutMs));
    newStart.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs));

    auto names = Names(Rows(form));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(FoundCount.load(), 2) << "the old run's row was counted in the new run";
    EXPECT_EQ(form.Label1->text(), "2");
}

TEST(SearchClose, ClosingTheWindowEndsTheWalkAtOnce) {
    TempTree tree;
    constexpr int kFiles = 2000;
    for (int i = 0; i < kFiles; ++i)
        tree.File("Big/f" + std::to_string(i), 1);
    auto form = std::make_unique<TForm3>();
    const std::string big = tree / "Big/";
    ListingRecorder recorder([big](const std::string& folder, int attrMask) {
        return folder == big && attrMask == platform::kListFiles;
    });
    Prepare(*form, tree / "Big", "*.*");
    form->show();
    form->Button1->click();
    ASSERT_TRUE(recorder.gate.WaitReached());
    const int rowsShown = form->Results()->rowCount();
    form->close();
    recorder.gate.Release();
    EXPECT_TRUE(form->StopWorkers(std::chrono::seconds(5)));
    EXPECT_LT(FoundCount.load(), kFiles) << "the walk went on through the folder";
    QTest::qWait(150);
    EXPECT_EQ(form->Results()->rowCount(), rowsShown) << "the closed window was changed";
}

} // namespace
