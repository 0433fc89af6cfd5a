#include "platform/widgets/KeyboardHeader.h"

#include <QKeyEvent>
#include <QPainter>

namespace platform {

KeyboardHeader::KeyboardHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::TabFocus);
}

void KeyboardHeader::SetAccessiblePrefix(const QString& prefix) {
    prefix_ = prefix;
    if (hasFocus()) Announce();
}

void KeyboardHeader::keyPressEvent(QKeyEvent* event) {
    const int visual = visualIndex(inHand_);
    switch (event->key()) {
    case Qt::Key_Left:
        MoveTo(visual - 1);
        break;
    case Qt::Key_Right:
        MoveTo(visual + 1);
        break;
    case Qt::Key_Home:
        MoveTo(0);
        break;
    case Qt::Key_End:
        MoveTo(count() - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat() && inHand_ < count()) Q_EMIT sectionClicked(inHand_);
        break;
    case Qt::Key_Down:
        parentWidget()->setFocus(Qt::OtherFocusReason);
        break;
    case Qt::Key_Escape:
        // Not the headers' to use: the window may want it.
        event->ignore();
        return;
    default:
        // Taken here, so the rows behind do not move or search on keys typed
        // at the headers.
        break;
    }
    event->accept();
}

void KeyboardHeader::focusInEvent(QFocusEvent* event) {
    QHeaderView::focusInEvent(event);
    Announce();
    viewport()->update();
}

void KeyboardHeader::focusOutEvent(QFocusEvent* event) {
    QHeaderView::focusOutEvent(event);
    viewport()->update();
}

void KeyboardHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The style may leave the painter clipped to nothing after a section.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (!hasFocus() || logicalIndex != inHand_) return;
    // Our own frame in the selection colour: some styles draw their focus
    // frame only in certain states, and this one must always show.
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Highlight), kFrameWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth));
    painter->restore();
}

void KeyboardHeader::MoveTo(int visual) {
    if (visual < 0 || visual >= count()) return;
    inHand_ = logicalIndex(visual);
    Announce();
    viewport()->update();
}

void KeyboardHeader::Announce() {
    const QString caption =
        model() ? model()->headerData(inHand_, orientation()).toString() : QString();
    setAccessibleName(prefix_ + caption);
}

} // namespace platform
