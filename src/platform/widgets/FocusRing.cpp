#include "platform/widgets/FocusRing.h"

#include <QPainter>
#include <QPalette>
#include <QRect>

namespace platform {

void DrawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette) {
    if (rect.width() < 4 || rect.height() < 4) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and taller than the
    // one it is given.
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Text), 0));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Base), 0));
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
    painter.restore();
}

} // namespace platform
