#include "window/Unit3.h"

#include "platform/system/Logging.h"
#include "platform/system/TThread.h"
#include "platform/text/Utf8.h"
#include "platform/widgets/TGauge.h"
#include "platform/widgets/TListView.h"
#include "platform/widgets/TTimer.h"
#include "results/ResultModel.h"
#include "search/FolderWalk.h"
#include "search/SearchRun.h"
#include "search/SearchShared.h"
#include "search/hilo.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// How often the worker's actions are applied: each batch is one insertion
// into the list, and the views' work for an insertion grows with the batch,
// not with the list, so a fixed interval keeps a million rows cheap while
// the list still looks live (a tenth of a second is about where a list
// starts to look jerky).
constexpr int kApplyIntervalMs = 80;

} // namespace

void TForm3::Button1Click() {
    // A stopped worker may still be finishing its path: it ends at its next
    // entry and whatever it still reports is dropped. Done before the count
    // is reset, so it cannot add to the new run's count.
    if (currentRun_) currentRun_->Abandon();
    Label4->show();
    FoundCount.store(0);
    Button2->setEnabled(true);
    // A disabled control loses the keyboard focus to the next one in the tab
    // order, the drive picker here; the stop button is the one to hold it.
    if (focusWidget() == Button1) Button2->setFocus(Qt::OtherFocusReason);
    Button1->setEnabled(false);
    CheckBox1->setEnabled(false);
    Timer1->SetEnabled(true);
    Gauge1->SetProgress(0);
    Gauge1->show();
    AttachSystemImageLists();

    std::erase_if(runs_, [](const auto& run) { return run->Done(); });
    currentRun_ = std::make_shared<SearchRun>();
    runs_.push_back(currentRun_);
    // The end of a walk is shown at once, not at the next batch tick.
    currentRun_->Actions().SetFinishNotifier([this] { Q_EMIT WorkerFinished(); });
    auto worker = std::make_unique<hilo>(
        currentRun_, Shared(),
        [this](SearchRun& run, std::string Dir, const std::string& Mask, bool Recursive) {
            SearchFolder(run, std::move(Dir), Mask, Recursive);
        });
    if (!platform::TThread::Start(std::move(worker))) {
        // No thread to be had: nothing runs, so say so.
        qCWarning(lcBuscador) << "no thread for the search worker: the search did not start";
        currentRun_->Actions().Finish();
        currentRun_->MarkDone();
        SetIdleState();
        return;
    }
    applyTimer_->start(kApplyIntervalMs);
}

void TForm3::SearchFolder(SearchRun& run, std::string Dir, const std::string& Mask,
                          bool Recursive) {
    WalkFolder(run, Shared(), std::move(Dir), Mask, Recursive);
}

SearchShared TForm3::Shared() const {
    return {SearchRunning, SizeFilterOn, FoundCount, BusyTick, fields_, readAheadHelpers_.load()};
}

void TForm3::Button2Click() {
    SearchRunning.store(false);
    // Also when the worker has not raised SearchRunning yet.
    if (currentRun_) currentRun_->Stop();
    SetIdleState();
    Gauge1->SetProgress(0);
}

void TForm3::Timer1Timer() {
    const std::int32_t tick = BusyTick.fetch_add(1) + 1;
    Gauge1->SetProgress(tick);
    if (tick > 100) BusyTick.store(0);
}

void TForm3::SetIdleState() {
    Gauge1->hide();
    Label4->hide();
    Button1->setEnabled(true);
    // The focus on the stop button goes back to "Buscar", not to the control
    // after the stop button: "Buscar" takes it before the stop button is
    // disabled.
    if (focusWidget() == Button2) Button1->setFocus(Qt::OtherFocusReason);
    Button2->setEnabled(false);
    Timer1->SetEnabled(false);
    CheckBox1->setEnabled(true);
}

void TForm3::ApplyPendingActions() {
    if (!currentRun_) {
        applyTimer_->stop();
        return;
    }
    ActionBatch batch = currentRun_->Actions().Take();
    ApplyBatch(batch);
    if (currentRun_->Actions().Drained() && applyTimer_->isActive()) {
        applyTimer_->stop();
        Q_EMIT RunFinished();
    }
}

void TForm3::ApplyBatch(ActionBatch& batch) {
    using Kind = ActionBatch::Kind;
    // Nothing is painted between the actions of one batch, so only their end
    // state matters: every row is appended in one insertion, and of several
    // texts for one label only the last one shows.
    if (batch.Clears()) results_->Clear();
    const ActionBatch::Action* status = nullptr;
    const ActionBatch::Action* count = nullptr;
    bool idle = false;
    for (const ActionBatch::Action& a : batch.actions) {
        switch (a.kind) {
        case Kind::StatusText:
            status = &a;
            break;
        case Kind::CountText:
            count = &a;
            break;
        case Kind::IdleStep:
            idle = true;
            break;
        case Kind::ClearList:
        case Kind::Rows:
            break;
        }
    }
    if (!batch.rows.empty() || !batch.folderNodes.empty()) results_->AppendBatch(batch);
    if (batch.scrollToLast) ListView1->ScrollToLastRow();
    if (status) {
        const std::string text = results_->RunText(batch.texts[status->first]);
        Label4->setText(platform::ShownText(std::string_view(text)));
        Label4->adjustSize();
    }
    if (count) {
        Label1->setText(QString::number(static_cast<std::int32_t>(count->first)));
        Label1->adjustSize();
        NameCount();
    }
    if (idle) SetIdleState();
}

bool TForm3::Idle() const {
    return std::all_of(runs_.begin(), runs_.end(), [](const auto& run) { return run->Done(); }) &&
           (!currentRun_ || currentRun_->Actions().Drained());
}

bool TForm3::StopWorkers(std::chrono::milliseconds timeout) {
    for (const auto& run : runs_)
        run->Abandon();
    applyTimer_->stop();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool allDone = true;
    for (const auto& run : runs_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        allDone = run->WaitDone(std::max(left, std::chrono::milliseconds(0))) && allDone;
    }
    return allDone;
}
