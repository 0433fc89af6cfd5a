// Calls made off the window's thread: their answers come back to the
// window's thread, and are dropped once nobody wants them.
#include "platform/system/BackgroundCall.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {

// Work that waits until the test lets it go, as a call into a dead mount
// waits until the server answers.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

// Long enough for a posted answer to arrive on an idle machine many times
// over; only ever waited when nothing is expected to come.
constexpr int kSettleMs = 200;

} // namespace

TEST(BackgroundCall, TheAnswerComesToTheAskingThreadAndTheWorkRunsOffIt) {
    QObject context;
    const QThread* const mainThread = QThread::currentThread();
    std::atomic<const void*> workThread{nullptr};
    int answer = 0;
    const QThread* answeredOn = nullptr;
    platform::BackgroundCall call = platform::RunInBackground(
        &context,
        [&workThread] {
            workThread.store(QThread::currentThread());
            return 42;
        },
        [&](int result) {
            answer = result;
            answeredOn = QThread::currentThread();
        });
    EXPECT_TRUE(call.Pending());
    QTRY_COMPARE(answer, 42);
    EXPECT_EQ(answeredOn, mainThread);
    EXPECT_NE(workThread.load(), static_cast<const void*>(mainThread));
    EXPECT_FALSE(call.Pending());
}

TEST(BackgroundCall, AnAnswerNobodyWantsAnyMoreIsDropped) {
    // Cancelled, replaced by a newer call, or the asking object gone: the
    // user has moved on, and the late answer must change nothing.
    enum class MovedOn { Cancelled, Replaced, ContextGone };
    for (const MovedOn how : {MovedOn::Cancelled, MovedOn::Replaced, MovedOn::ContextGone}) {
        SCOPED_TRACE(static_cast<int>(how));
        auto context = std::make_unique<QObject>();
        auto gate = std::make_shared<Gate>();
        int answers = 0;
        platform::BackgroundCall call = platform::RunInBackground(
            context.get(),
            [gate] {
                gate->opened.wait();
                return 1;
            },
            [&answers](int) { ++answers; });
        switch (how) {
        case MovedOn::Cancelled:
            call.Cancel();
            break;
        case MovedOn::Replaced:
            call = platform::RunInBackground(
                context.get(), [] { return 2; }, [&answers](int) { answers += 10; });
            QTRY_COMPARE(answers, 10);
            break;
        case MovedOn::ContextGone:
            context.reset();
            break;
        }
        const int before = answers;
        gate->open.set_value();
        QTRY_COMPARE(platform::BackgroundCallsInFlight(), 0);
        QTest::qWait(kSettleMs);
        EXPECT_EQ(answers, before);
        EXPECT_FALSE(call.Pending());
    }
}

TEST(BackgroundCall, AWaitThatLastsIsToldOnceAndAPromptAnswerNever) {
    QObject context;
    auto gate = std::make_shared<Gate>();
    int slow = 0;
    bool answered = false;
    platform::BackgroundCall stuck = platform::RunInBackground(
        &context,
        [gate] {
            gate->opened.wait();
            return true;
        },
        [&answered](bool) { answered = true; }, [&slow] { ++slow; });
    EXPECT_EQ(platform::BackgroundCallsInFlight(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(slow, 1, 10 * static_cast<int>(platform::kSlowCall.count()));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(stuck.Pending());
    gate->open.set_value();
    QTRY_VERIFY(answered);
    EXPECT_EQ(slow, 1);

    // Answered first: its "slow" is never raised.
    int promptSlow = 0;
    bool promptAnswered = false;
    const platform::BackgroundCall prompt = platform::RunInBackground(
        &context, [] { return 0; }, [&promptAnswered](int) { promptAnswered = true; },
        [&promptSlow] { ++promptSlow; });
    QTRY_VERIFY(promptAnswered);
    QTest::qWait(static_cast<int>(platform::kSlowCall.count()) + kSettleMs);
    EXPECT_EQ(promptSlow, 0);
}
