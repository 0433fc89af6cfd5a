#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QTimer;

namespace platform {

// How long a file-system call may take before the window tells the user it
// is waiting: a local disk answers in a fraction of this, a network share
// whose server went away never does.
inline constexpr std::chrono::milliseconds kSlowCall{2000};

namespace background {

// Lives on the asking thread, as a child of the object that asked: holds
// what to do with the answer, so nothing of it is ever touched or destroyed
// on the working thread. Goes with its parent, or once it has answered.
class Receiver : public QObject {
public:
    Receiver(QObject* context, std::function<void(void*)> done, std::function<void()> slow);

    void Answer(void* result);
    void Cancel();
    bool Pending() const { return !answered_ && !cancelled_; }

private:
    std::function<void(void*)> done_;
    std::function<void()> slow_;
    QTimer* slowTimer_ = nullptr;
    bool answered_ = false;
    bool cancelled_ = false;
};

} // namespace background

// A call made on a thread of its own, so that the window's thread never
// waits for a file system: a request to a dead network mount can wait in the
// kernel for ever, and nothing can end it. Its result is handed back to the
// thread of the object that asked for it.
//
// The handle says whether anybody still wants the result: once it is
// cancelled, replaced or destroyed, or the asking object is gone, the result
// is dropped when it comes (the user has moved on). The work itself cannot be
// stopped: a call stuck in the kernel keeps its thread until it returns.
// Handles are used on the application's main thread only.
class BackgroundCall {
public:
    BackgroundCall() = default;
    ~BackgroundCall() { Cancel(); }
    BackgroundCall(BackgroundCall&& other) noexcept : receiver_(std::move(other.receiver_)) {
        other.receiver_.clear();
    }
    BackgroundCall& operator=(BackgroundCall&& other) noexcept {
        if (this != &other) {
            Cancel();
            receiver_ = std::move(other.receiver_);
            other.receiver_.clear();
        }
        return *this;
    }
    BackgroundCall(const BackgroundCall&) = delete;
    BackgroundCall& operator=(const BackgroundCall&) = delete;

    // Its result is dropped when it comes, and "slow" is not raised.
    void Cancel();
    // Started, and neither answered nor cancelled yet.
    bool Pending() const { return receiver_ && receiver_->Pending(); }
    // Lets the call go on without this handle: its answer still comes, as
    // long as the asking object lives, and nothing can cancel it any more.
    void Detach() { receiver_.clear(); }

    // The untyped start behind RunInBackground: `work` runs on a new thread;
    // its result goes to `receiver` on the receiver's thread. When no thread
    // can be had the receiver is cancelled and nothing is handed back.
    static BackgroundCall Start(background::Receiver* receiver,
                                std::function<std::shared_ptr<void>()> work);

private:
    explicit BackgroundCall(background::Receiver* receiver) : receiver_(receiver) {}

    QPointer<background::Receiver> receiver_;
};

// Runs `work()` on a thread of its own and then `done(result)` on the thread
// of `context` (the application's main thread), unless the handle was
// cancelled or `context` is gone by then. `work` must capture only plain
// data: it runs, and is destroyed, on the other thread. When `slow` is given
// and the work has not answered after kSlowCall, `slow()` runs (once) where
// `done` would, so the window can say that it is waiting.
template <class Work, class Done>
BackgroundCall RunInBackground(QObject* context, Work work, Done done,
                               std::function<void()> slow = {}) {
    using Result = std::decay_t<decltype(work())>;
    auto* receiver = new background::Receiver(
        context,
        [done = std::move(done)](void* result) mutable {
            done(std::move(*static_cast<Result*>(result)));
        },
        std::move(slow));
    return BackgroundCall::Start(receiver,
                                 [work = std::move(work)]() mutable -> std::shared_ptr<void> {
                                     return std::make_shared<Result>(work());
                                 });
}

// How many background calls have not returned from their work yet. At exit
// the program leaves such calls behind rather than wait for them.
int BackgroundCallsInFlight();

} // namespace platform
