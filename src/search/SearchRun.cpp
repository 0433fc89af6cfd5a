#include "search/SearchRun.h"

namespace {
thread_local SearchRun* tCurrentRun = nullptr;
}

SearchRun* CurrentRun() {
    return tCurrentRun;
}
void SetCurrentRun(SearchRun* run) {
    tCurrentRun = run;
}

void SearchRun::MarkDone() {
    std::lock_guard lock(mutex_);
    done_ = true;
    doneChanged_.notify_all();
}

bool SearchRun::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return doneChanged_.wait_for(lock, timeout, [this] { return done_; });
}

bool SearchRun::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}
