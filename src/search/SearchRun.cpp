/*
 * Forwards stop requests to the shared tokens and lets other threads wait for the worker's end.
 */
#include "search/SearchRun.h"

void SearchRun::Stop() {
    tokens_->Stop();
}

void SearchRun::Abandon() {
    tokens_->Abandon();
    actions_.Discard();
}

void SearchRun::MarkDone() {
    std::lock_guard lock(mutex_);
    done_ = true;
    doneChanged_.notify_all();
}

bool SearchRun::WaitDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns at once if already done; false means time ran out.
    return doneChanged_.wait_for(lock, timeout, [this] { return done_; });
}

bool SearchRun::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}
