/*
 * Paints a framed progress bar with its percentage in the middle, and on new progress asks for a
 * repaint only when the whole percentage shown changes.
 */
#include "platform/TGauge.h"

#include <QPainter>

#include <algorithm>

namespace platform {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

int TGauge::PercentDone() const {
    return (progress_ - kMin) * 100 / (kMax - kMin);
}

void TGauge::SetProgress(int value) {
    value = std::clamp(value, kMin, kMax);
    if (value == progress_) return;
    const int shownBefore = PercentDone();
    progress_ = value;
    if (PercentDone() != shownBefore) update();
}

void TGauge::SetForeColor(QColor color) {
    fore_ = color;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A one-pixel pen draws the right and bottom edges one pixel past the rectangle, hence the
    // smaller size.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    QRect filled = inner;
    // Integer division rounds down: 50 pixels at 33% fill 16.
    filled.setWidth(inner.width() * PercentDone() / 100);
    p.fillRect(filled, fore_);
    p.setPen(Qt::black);
    p.drawRect(frame);
    // The text takes the other colour where the bar runs under it, so it
    // stays readable at every percentage.
    const QString text = QStringLiteral("%1%").arg(PercentDone());
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

} // namespace platform
