// Starting and stopping a search from the window: the two states of its
// controls, the busy timer and the busy gauge.
#include "support/TestSupport.h"
#include "support/WindowSupport.h"

#include "platform/system/EntryListing.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TDriveComboBox.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TListView.h"
#include "platform/widgets/TTimer.h"
#include "results/ResultModel.h"
#include "window/Unit3.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using testsupport::ExpectIdle;
using testsupport::ExpectRunning;
using testsupport::HeldWorkerStart;
using testsupport::kSearchTimeoutMs;
using testsupport::Names;
using testsupport::Prepare;
using testsupport::Rows;
using testsupport::Search;
using testsupport::TempTree;

// The hold on the worker makes the running state stable: the checks after the first click cannot
// race with a small tree being finished. The second run goes unheld and ends by itself, so both
// ways back to idle are compared with the same ExpectIdle.
TEST(RunControl, BuscarRunsDetenerAndTheEndOfAWalkReturnToIdle) {
    TempTree tree;
    tree.File("A/B/b1", 1);
    tree.File("A/a1", 1);
    TForm3 form;
    Prepare(form, tree / "A", "*.*");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The first run is held before its worker does anything.
    auto beforeStart = std::make_unique<HeldWorkerStart>();
    // Listening starts before the click, so the end of the run cannot be missed however early it
    // comes.
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    ExpectRunning(form);
    EXPECT_EQ(form.Gauge1->PercentDone(), 0) << "0% until the first tick";
    EXPECT_EQ(form.Label1->text(), "Label1") << "the count keeps its text until a folder is done";
    EXPECT_EQ(form.Label4->text(), "");
    EXPECT_EQ(form.Timer1->Interval(), platform::TTimer::kMinimumInterval);
    for (QWidget* w : std::initializer_list<QWidget*>{
             form.Edit1, form.Edit2, form.DirectoryListBox1, form.DriveComboBox1, form.RadioButton1,
             form.RadioButton2, form.RadioButton3, form.ListView1})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The filter holds for the whole run.
    QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
    // A real mouse click is sent to the box during the run, and neither the box nor the flag
    // SizeFilterOn may follow it.
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(SizeFilterOn.load());

    // Detener must fall on a run whose worker has reached the hold, not on one whose thread is
    // still starting.
    ASSERT_TRUE(beforeStart->WaitReached());
    form.Button2->click();
    // The controls are expected back at once, while the worker is still held: stopping does not
    // wait for it.
    ExpectIdle(form);
    EXPECT_EQ(form.Gauge1->Progress(), 0);
    // The release has to come before the two waits below, since a held worker cannot end its run.
    beforeStart->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs));
    ExpectIdle(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs));
    beforeStart.reset();

    // A run that ends by itself leaves the same idle state.
    ASSERT_TRUE(Search(form));
    ExpectIdle(form);
    // b1 lies in A/B and a1 in A itself, so the file of the subfolder is expected before that of
    // its parent.
    EXPECT_EQ(Names(Rows(form)), (std::vector<std::string>{"b1", "a1"}));
    EXPECT_EQ(form.Label1->text(), "2");
}

// Slows every listing of the walk a little, so a search of a small tree
// still has rows arriving over several batches.
class SlowListings {
public:
    explicit SlowListings(std::chrono::milliseconds each) {
        // The delay is captured by value, so the hook holds no reference to this object.
        platform::SetListingHook(
            [each](const std::string&, int) { std::this_thread::sleep_for(each); });
    }
    // An empty hook is set, not the earlier one put back, so two of these objects must not
    // overlap.
    ~SlowListings() { platform::SetListingHook({}); }
};

// 30 folders of 20 files each, all readable, so every row is counted.
void FillTree(TempTree& tree) {
    // Gives 30 * 20 = 600 files, from A/F0/f0 to A/F29/f19.
    for (int f = 0; f < 30; ++f)
        for (int i = 0; i < 20; ++i)
            tree.File("A/F" + std::to_string(f) + "/f" + std::to_string(i), 1);
}

TEST(RunControl, RapidBuscarAndDetenerLeaveTheCountEqualToTheRows) {
    constexpr int kCycles = 100;
    TempTree tree;
    FillTree(tree);
    // Declared before the form, so it is destroyed after it and the delay stays in place until the
    // form is gone.
    const SlowListings slow(std::chrono::milliseconds(2));
    TForm3 form;
    Prepare(form, tree / "A", "*.*");
    form.show();
    // Waiting for idle comes first, because the label, FoundCount and the model are only compared
    // once no more rows can arrive. A failed ASSERT leaves just this lambda; the test goes on with
    // its next cycle.
    const auto expectCountIsRows = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Idle(); }, kSearchTimeoutMs));
        const int rows = form.Results()->rowCount();
        EXPECT_EQ(form.Label1->text(), QString::number(rows));
        EXPECT_EQ(FoundCount.load(), rows);
        ExpectIdle(form);
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        form.Button1->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form.Results()->rowCount() > 0; }, kSearchTimeoutMs));
        form.Button2->click();
        // Every other stopped run is left to finish its path and be shown;
        // the others are cut short by the next "Buscar".
        if (cycle % 2 == 0) expectCountIsRows();
    }
    // The last cycle is 99, which is odd and so skips the check in the loop; its run is checked
    // here.
    expectCountIsRows();
}

TEST(RunControl, ClosingTheWindowMidSearchIsSafeAndFreezesWhatItShows) {
    constexpr int kCloses = 20;
    TempTree tree;
    FillTree(tree);
    const SlowListings slow(std::chrono::milliseconds(2));
    for (int round = 0; round < kCloses; ++round) {
        SCOPED_TRACE(round);
        // Held by pointer so that the form can be destroyed inside the round, after the checks on
        // the closed window.
        auto form = std::make_unique<TForm3>();
        Prepare(*form, tree / "A", "*.*");
        form->show();
        form->Button1->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return form->Results()->rowCount() > 0; }, kSearchTimeoutMs));
        form->close();
        // Both values are read straight after the close, before events are processed again, so a
        // batch delivered during the wait below would show up as a difference.
        const int rows = form->Results()->rowCount();
        const QString count = form->Label1->text();
        // Rounds 0 to 3 wait 0, 40, 80 and 120 ms, then the pattern repeats: round 5 gives 5 % 4 *
        // 40 = 40.
        QTest::qWait(round % 4 * 40); // a batch interval or so, now and then
        EXPECT_EQ(form->Results()->rowCount(), rows) << "the closed window was changed";
        EXPECT_EQ(form->Label1->text(), count);
        form.reset(); // waits for its worker
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // An event filter sees each event before the widget does, so paints are counted without
    // subclassing it.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning true would swallow the event, and the watched widget would no longer draw.
        return false;
    }
};

// The tick handler is called directly, so the steps do not depend on real time.
TEST(RunControl, GaugeStepsToOneHundredHoldsOneTickThenStartsAgain) {
    TForm3 form;
    form.show();
    form.Gauge1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Paints caused by showing the window are worked off before counting starts.
    QCoreApplication::processEvents();
    PaintCounter paints(form.Gauge1);

    // The tick is global and may hold a value from an earlier test; the expected lists start from
    // 0.
    BusyTick.store(0);
    std::vector<int> shown, ticks;
    std::vector<int> unpainted; // ticks after which the gauge was not drawn
    for (int i = 1; i <= 103; ++i) {
        const int before = paints.count;
        form.Timer1Timer();
        // Repaint requests wait for the event loop and can be merged, so events are processed
        // after each tick to tie a paint to its own step.
        QCoreApplication::processEvents();
        shown.push_back(form.Gauge1->PercentDone());
        ticks.push_back(BusyTick.load());
        if (paints.count == before) unpainted.push_back(i);
    }
    std::vector<int> expectedShown, expectedTicks;
    for (int i = 1; i <= 100; ++i) {
        expectedShown.push_back(i);
        expectedTicks.push_back(i);
    }
    // Call 101 keeps the gauge at 100 while the tick goes back to 0; calls 102 and 103 then show 1
    // and 2.
    expectedShown.insert(expectedShown.end(), {100, 1, 2}); // 101 is clamped
    expectedTicks.insert(expectedTicks.end(), {0, 1, 2});
    EXPECT_EQ(shown, expectedShown);
    EXPECT_EQ(ticks, expectedTicks);
    EXPECT_EQ(unpainted, std::vector<int>{101}) << "drawn only when the percentage changes";
}

TEST(RunControl, GaugeClampsAndDrawsRedOnWhiteWithItsPercentage) {
    platform::TGauge gauge;
    gauge.SetForeColor(Qt::red);
    gauge.resize(200, 20);
    // The order matters: 50 comes last because the picture checked below is taken at that value.
    for (const auto& [set, expected] :
         std::vector<std::pair<int, int>>{{-5, 0}, {250, 100}, {101, 100}, {0, 0}, {50, 50}}) {
        gauge.SetProgress(set);
        EXPECT_EQ(gauge.Progress(), expected) << set;
        EXPECT_EQ(gauge.PercentDone(), expected) << set;
    }
    const QImage image = gauge.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black)) << "border";
    EXPECT_EQ(image.pixelColor(100, 0), QColor(Qt::black)) << "border";
    // At 50% of 200 pixels the colours meet near x = 100; x = 10 and x = 190 are well inside each
    // half, clear of the text.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red)) << "the done half";
    EXPECT_EQ(image.pixelColor(190, 10), QColor(Qt::white)) << "the rest";
    // "50%" is written in the middle: both colours of text appear there.
    int dark = 0, light = 0;
    for (int x = 80; x < 120; ++x)
        for (int y = 3; y < 17; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Each half counts only the text colour that differs from its own background. Pure red
            // has about half lightness, so the x test keeps it out of the dark count, and it stays
            // far below 200 for the light one.
            if (x >= 100 && c.lightness() < 128) ++dark;
            if (x < 100 && c.lightness() > 200) ++light;
        }
    EXPECT_GT(dark, 0) << "text over the white part";
    EXPECT_GT(light, 0) << "text over the red part";
}

TEST(RunControl, TimerIntervalsBelowTenMillisecondsBecomeTen) {
    platform::TTimer timer;
    for (const auto& [set, expected] :
         std::vector<std::pair<int, int>>{{1, 10}, {0, 10}, {-3, 10}, {10, 10}, {250, 250}}) {
        timer.SetInterval(set);
        EXPECT_EQ(timer.Interval(), expected) << set;
    }
    // Setting an interval, even a valid one, must not start the timer.
    EXPECT_FALSE(timer.Enabled());
    QSignalSpy ticks(&timer, &platform::TTimer::Timer);
    // The raised interval also has to work in practice: 1 becomes 10, and a tick must still
    // arrive.
    timer.SetInterval(1);
    timer.SetEnabled(true);
    EXPECT_TRUE(ticks.wait(kSearchTimeoutMs));
    timer.SetEnabled(false);
}

} // namespace
