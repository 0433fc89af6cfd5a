#include "search/SearchRun.h"

void SearchRun::Stop() {
    stopped_.store(true);
}

void SearchRun::Abandon() {
    stopped_.store(true);
    abandoned_.store(true);
    actions_.Discard();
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
