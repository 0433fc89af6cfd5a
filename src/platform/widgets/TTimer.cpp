/*
 * Ticks through one QTimer, which starts out stopped at 1000 ms and passes each timeout on as
 * Timer.
 */
#include "platform/widgets/TTimer.h"

#include <algorithm>

namespace platform {

TTimer::TTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TTimer::Timer);
}

void TTimer::SetInterval(int ms) {
    timer_.setInterval(std::max(ms, kMinimumInterval));
}

void TTimer::SetEnabled(bool on) {
    // Starting a running QTimer would begin its interval anew, delaying the next tick.
    if (on == timer_.isActive()) return;
    if (on)
        timer_.start();
    else
        timer_.stop();
}

} // namespace platform
