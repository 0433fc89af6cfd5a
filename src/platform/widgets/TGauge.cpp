/*
 * Paints a percentage bar and reports the same percentage to screen readers. SetProgress clamps
 * and stores the value, then asks for a repaint and raises an accessibility event if the whole
 * percentage changed. paintEvent and GaugeAccessible both take their number from PercentDone, so
 * the picture and the spoken value agree. The constructor registers the factory through which Qt
 * gets a GaugeAccessible.
 */
#include "platform/widgets/TGauge.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// A screen reader meets the gauge as a progress indicator with its value.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit GaugeAccessible(TGauge* gauge) : QAccessibleWidget(gauge, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast comes before the conversion to void*, because the second base class lies at
        // another address than the object's start.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QStringLiteral("%1%").arg(Gauge()->PercentDone());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Gauge()->PercentDone(); }
    void setCurrentValue(const QVariant&) override {} // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const TGauge* Gauge() const { return static_cast<const TGauge*>(object()); }
};

QAccessibleInterface* GaugeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(TGauge::staticMetaObject.className()) && object)
        return new GaugeAccessible(static_cast<TGauge*>(object));
    // Null lets Qt go on looking for an interface elsewhere.
    return nullptr;
}

} // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    // A static initialiser runs once, so later gauges don't install the factory again.
    static const bool installed = (QAccessible::installFactory(&GaugeInterface), true);
    (void)installed;
}

int TGauge::PercentDone() const {
    // Multiplying first keeps the integer division exact enough: 37 * 100 / 100 is 37, while 37 /
    // 100 would already be 0.
    return (progress_ - kMin) * 100 / (kMax - kMin);
}

void TGauge::SetProgress(int value) {
    value = std::clamp(value, kMin, kMax);
    if (value == progress_) return;
    const int shownBefore = PercentDone();
    progress_ = value;
    if (PercentDone() == shownBefore) return;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, PercentDone());
        QAccessible::updateAccessibility(&changed);
    }
}

void TGauge::SetForeColor(QColor color) {
    fore_ = color;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the frame is
    // shrunk to stay inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), Qt::white);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    QRect filled = inner;
    // With an inner width of 200, 37 percent fills 74 pixels.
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
