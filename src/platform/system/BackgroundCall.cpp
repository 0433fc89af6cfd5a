#include "platform/system/BackgroundCall.h"

#include "platform/system/Logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::atomic<int> gInFlight{0};

// Where the working threads post their answers: one object on the main
// thread, gone with the application, and the answers waiting for it. The
// lock keeps a thread from posting to it while it is being destroyed, and
// hands each answer over: Qt's event queue is ordered by locks of its own,
// which ThreadSanitizer cannot see, so nothing of an answer travels in it.
std::mutex gMailboxMutex;
QObject* gMailbox = nullptr;
std::deque<std::function<void()>> gAnswers; // guarded by gMailboxMutex

std::function<void()> TakeAnswer() {
    const std::lock_guard lock(gMailboxMutex);
    if (gAnswers.empty()) return {};
    std::function<void()> answer = std::move(gAnswers.front());
    gAnswers.pop_front();
    return answer;
}

class Mailbox : public QObject {
public:
    using QObject::QObject;
    ~Mailbox() override {
        std::deque<std::function<void()>> dropped;
        const std::lock_guard lock(gMailboxMutex);
        gMailbox = nullptr;
        dropped.swap(gAnswers);
    }

protected:
    // One event for each answer posted, taken in turn (an answer may put up
    // a box and serve the next ones meanwhile); the event, made on the
    // working thread, is not read here.
    void customEvent(QEvent* /*event*/) override {
        if (const std::function<void()> answer = TakeAnswer()) answer();
    }
};

// On the main thread, with an application object.
bool MakeMailbox() {
    const std::lock_guard lock(gMailboxMutex);
    if (gMailbox) return true;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    gMailbox = new Mailbox(app);
    return true;
}

// Runs `answer` on the main thread, or drops it once the application is gone.
void Post(std::function<void()> answer) {
    const std::lock_guard lock(gMailboxMutex);
    if (!gMailbox) return;
    gAnswers.push_back(std::move(answer));
    QCoreApplication::postEvent(gMailbox, new QEvent(QEvent::User));
}

} // namespace

namespace background {

Receiver::Receiver(QObject* context, std::function<void(void*)> done, std::function<void()> slow)
    : QObject(context), done_(std::move(done)), slow_(std::move(slow)) {
    if (!slow_) return;
    slowTimer_ = new QTimer(this);
    slowTimer_->setSingleShot(true);
    connect(slowTimer_, &QTimer::timeout, this, [this] {
        if (Pending()) slow_();
    });
    slowTimer_->start(kSlowCall);
}

void Receiver::Answer(void* result) {
    if (!Pending()) return;
    answered_ = true;
    if (slowTimer_) slowTimer_->stop();
    deleteLater();
    done_(result);
}

void Receiver::Cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (slowTimer_) slowTimer_->stop();
    // Later: Cancel may be called from inside this receiver's own answer.
    deleteLater();
}

} // namespace background

void BackgroundCall::Cancel() {
    if (receiver_) receiver_->Cancel();
    receiver_.clear();
}

BackgroundCall BackgroundCall::Start(background::Receiver* receiver,
                                     std::function<std::shared_ptr<void>()> work) {
    if (!MakeMailbox()) {
        receiver->Cancel();
        return {};
    }
    // Made here, on the main thread; the working thread only carries it.
    QPointer<background::Receiver> to(receiver);
    gInFlight.fetch_add(1);
    try {
        std::thread([to, work = std::move(work)]() mutable {
            std::shared_ptr<void> result;
            try {
                result = work();
            } catch (const std::exception& e) {
                qCWarning(lcBuscador) << "background call failed:" << e.what();
            }
            work = nullptr; // what it holds goes here, not on the main thread
            gInFlight.fetch_sub(1);
            if (!result) return;
            Post([to, result] {
                if (to) to->Answer(result.get());
            });
        }).detach();
    } catch (const std::system_error&) {
        gInFlight.fetch_sub(1);
        qCWarning(lcBuscador) << "no thread for a background call";
        receiver->Cancel();
        return {};
    }
    return BackgroundCall(receiver);
}

int BackgroundCallsInFlight() {
    return gInFlight.load();
}

} // namespace platform
