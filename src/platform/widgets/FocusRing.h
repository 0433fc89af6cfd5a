#pragma once

class QPainter;
class QPalette;
class QRect;

namespace platform {

// Draws the outline that shows where the keyboard focus is in a list, just
// inside `rect`: a line in the palette's text colour around one in its base
// colour. The two stand apart in any theme, so one of them stands out from
// whatever is under it: the selection, the focused row's yellow, the list's
// own background. Styles draw their own focus frame faintly, or only after
// a Tab, and this one must always show.
void DrawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette);

} // namespace platform
