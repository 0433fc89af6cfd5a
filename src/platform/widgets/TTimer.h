#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// A UI-thread timer. Qt sets no floor of its own: a precise timer, as this
// one is, keeps millisecond accuracy on Linux and never fires early, so Qt
// would tick a 1 ms timer every millisecond. The floor is this timer's:
// intervals below kMinimumInterval are raised to it, so a 1 ms timer ticks
// every 10 ms (later while the window's thread is busy).
class TTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMinimumInterval = 10; // ms; finer ticks only burn CPU

    explicit TTimer(QObject* parent = nullptr);

    void SetInterval(int ms);
    int Interval() const { return timer_.interval(); }
    void SetEnabled(bool on);
    bool Enabled() const { return timer_.isActive(); }

Q_SIGNALS:
    void Timer();

private:
    QTimer timer_;
};

} // namespace platform
