#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// A UI-thread timer. Intervals below the shortest one the desktop honours
// are raised to it, so a 1 ms timer ticks every 10 ms.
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
