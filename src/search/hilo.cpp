#include "search/hilo.h"

#include "platform/system/EntryListing.h"
#include "platform/system/PseudoMounts.h"
#include "platform/system/TThread.h"
#include "search/SearchRun.h"

namespace {
std::function<void()> gStartHook;
}

void hilo::SetStartHook(std::function<void()> hook) {
    gStartHook = std::move(hook);
}

hilo::hilo(std::shared_ptr<SearchRun> run, SearchShared shared, SearchFolderCall searchFolder)
    : run_(std::move(run)), shared_(shared), searchFolder_(std::move(searchFolder)) {}

void hilo::Execute() {
    // However the body ends, even by a failure, the run learns that its
    // worker is done and will report nothing more.
    struct EndOfRun {
        SearchRun& run;
        ~EndOfRun() {
            run.Actions().Finish();
            platform::SetListingAbortFlag(nullptr);
            run.MarkDone();
        }
    } endOfRun{*run_};

    if (gStartHook) gStartHook();
    // A search that keeps every core busy must not make the window wait.
    platform::LowerThreadPriority();
    platform::SetListingAbortFlag(&run_->AbandonedFlag());
    platform::RefreshPseudoMounts();

    run_->Actions().ClearList();
    // A stop that came before this point is honoured, not overwritten.
    if (!run_->Stopped()) {
        shared_.busyTick.store(0);
        shared_.searchRunning.store(true);
    }
    const std::string mask = shared_.fields.Mask();
    const std::string folder = shared_.fields.Folder();

    searchFolder_(*run_, folder, mask, true);

    run_->Actions().IdleStep();
}
