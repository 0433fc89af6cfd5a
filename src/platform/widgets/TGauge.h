#pragma once

#include <QColor>
#include <QWidget>

namespace platform {

// A horizontal bar gauge with the percentage written in its middle.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);

    void SetProgress(int value);
    int Progress() const { return progress_; }
    // The whole percentage shown for the current progress.
    int PercentDone() const;
    void SetForeColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kMin = 0;
    static constexpr int kMax = 100;

    int progress_ = 0;
    QColor fore_ = Qt::black;
};

} // namespace platform
