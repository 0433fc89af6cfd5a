#include "search/hilo.h"

#include "platform/system/EntryListing.h"
#include "platform/system/PseudoMounts.h"
#include "search/SearchRun.h"
#include "window/Unit3.h"

namespace {
std::function<void()> gStartHook;
}

void hilo::SetStartHook(std::function<void()> hook) {
    gStartHook = std::move(hook);
}

hilo::hilo(TForm3& form, std::shared_ptr<SearchRun> run) : form_(form), run_(std::move(run)) {}

void hilo::Execute() {
    // However the body ends, even by a failure, the run learns that its
    // worker is done and will report nothing more.
    struct EndOfRun {
        SearchRun& run;
        ~EndOfRun() {
            run.actions.Finish();
            SetCurrentRun(nullptr);
            platform::SetListingAbortFlag(nullptr);
            run.MarkDone();
        }
    } endOfRun{*run_};

    if (gStartHook) gStartHook();
    SetCurrentRun(run_.get());
    platform::SetListingAbortFlag(&run_->quit);
    platform::RefreshPseudoMounts();

    run_->actions.ClearList();
    // A stop that came before this point is honoured, not overwritten.
    if (!run_->cancelled.load()) {
        BusyTick.store(0);
        SearchRunning.store(true);
    }
    const std::string mask = form_.Fields().Mask();
    const std::string folder = form_.Fields().Folder();

    form_.SearchFolder(folder, mask, true);

    run_->actions.IdleStep();
}
