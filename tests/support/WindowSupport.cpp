/*
 * Drives a TForm3 through its own widgets and reads back what it shows as plain values. A test
 * typically calls Prepare(), then Search(), then Rows(). Waiting here serves the UI thread's
 * events instead of blocking it, while the gates hold worker threads and BoxAnswerer's timer deals
 * with message boxes.
 */
#include "support/WindowSupport.h"

#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TTimer.h"
#include "results/ResultModel.h"
#include "search/hilo.h"
#include "window/Unit3.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace testsupport {

void PrintTo(const Row& r, std::ostream* os) {
    *os << testing::PrintToString(r.name) << " in " << testing::PrintToString(r.folder) << " size "
        << (r.size ? testing::PrintToString(*r.size) : std::string("(none)"));
}

std::vector<Row> Rows(const TForm3& form) {
    std::vector<Row> out;
    const ResultModel& m = *form.Results();
    for (int r = 0; r < m.rowCount(); ++r) {
        // A row without a size cell gives std::nullopt, which stays distinct from an empty text.
        auto cell = m.SizeCell(r);
        out.push_back({std::string(m.Row(r).NameBytes()), std::string(m.FolderBytes(r)),
                       cell ? std::optional<std::string>(cell->toStdString()) : std::nullopt});
    }
    return out;
}

std::vector<std::string> Names(const std::vector<Row>& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(r.name);
    return out;
}

void Prepare(TForm3& form, const std::string& folder, const QString& mask,
             const std::optional<QString>& threshold) {
    form.DirectoryListBox1->SetDirectory(folder);
    form.Edit1->setText(mask);
    // A click toggles the box, so it is made only when the state differs from the wanted one;
    // unlike setChecked() it also emits clicked().
    if (threshold.has_value() != form.CheckBox1->isChecked()) form.CheckBox1->click();
    form.Edit2->setText(threshold.value_or(QString()));
}

::testing::AssertionResult Search(TForm3& form) {
    // Watching starts before the click, so a run that ends during it still counts.
    QSignalSpy finished(&form, &TForm3::RunFinished);
    form.Button1->click();
    if (!QTest::qWaitFor([&] { return finished.count() > 0; }, kSearchTimeoutMs))
        return ::testing::AssertionFailure() << "the search did not end";
    return ::testing::AssertionSuccess();
}

void ExpectIdle(const TForm3& form) {
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_TRUE(form.CheckBox1->isEnabled());
    // isHidden() tells the widget's own state; isVisible() would also be false whenever the window
    // itself is not shown.
    EXPECT_TRUE(form.Gauge1->isHidden());
    EXPECT_TRUE(form.Label4->isHidden());
    EXPECT_FALSE(form.Timer1->Enabled());
}

void ExpectRunning(const TForm3& form) {
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_TRUE(form.Button2->isEnabled());
    EXPECT_FALSE(form.CheckBox1->isEnabled());
    EXPECT_FALSE(form.Gauge1->isHidden());
    EXPECT_FALSE(form.Label4->isHidden());
    EXPECT_TRUE(form.Timer1->Enabled());
}

bool Gate::WaitReached() {
    // Polls the flag between events; the base class's WaitReached() would block the UI thread.
    return QTest::qWaitFor([this] { return Reached(); }, kSearchTimeoutMs);
}

HeldWorkerStart::HeldWorkerStart() {
    hilo::SetStartHook([this] { Wait(); });
}

HeldWorkerStart::~HeldWorkerStart() {
    // The hook holds `this`, so it is taken out first; the base destructor then releases a worker
    // still held.
    hilo::SetStartHook({});
}

namespace {
// How often a pending box is looked for; it only has to beat a person.
constexpr int kBoxPollMs = 10;
} // namespace

BoxAnswerer::BoxAnswerer(std::vector<QMessageBox::StandardButton> answers,
                         std::function<void()> meanwhile)
    : answers_(std::move(answers)), meanwhile_(std::move(meanwhile)) {
    // A modal box runs its own event loop, which still serves this timer, so the box can be
    // answered while its caller waits.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(kBoxPollMs);
}

void BoxAnswerer::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    BoxSeen seen{box->windowTitle(),    box->text(),        box->icon(), {},
                 box->windowModality(), box->parentWidget()};
    for (QAbstractButton* b : box->buttons())
        seen.buttons << b->text();
    seen_.push_back(seen);
    if (meanwhile_) {
        // It may serve events: the same box must not be taken up again.
        timer_.stop();
        meanwhile_();
        timer_.start();
    }
    // This box is already in seen_, so the first takes index 0. With two answers, the third box
    // takes min(3, 2) - 1 = 1, the last one.
    const auto answer =
        answers_.empty() ? QMessageBox::Ok : answers_[std::min(seen_.size(), answers_.size()) - 1];
    // A box without the wanted button is dismissed, so the code waiting on it can go on.
    if (QAbstractButton* b = box->button(answer))
        b->click();
    else
        box->reject();
}

} // namespace testsupport
