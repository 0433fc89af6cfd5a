#pragma once

#include <QColor>
#include <QStyleOptionViewItem>

class QPainter;
class QWidget;

namespace platform {

// The colour the marks of a shown name (see ShownText) are drawn in over
// `background`: a dark magenta on light backgrounds and a pale pink on dark
// ones, whichever stands out more. Its own colours, apart from the text's,
// so that a change of theme or text colour leaves the marks readable.
QColor MarkColour(const QColor& background);

// Draws an item of a view as its style draws it (background, selection,
// icon, text, focus frame), with the marks of its text in MarkColour. An
// item whose text holds no mark is left to the style alone.
void DrawShownItem(QPainter* painter, const QStyleOptionViewItem& option, const QWidget* widget);

} // namespace platform
