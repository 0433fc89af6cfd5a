// How the result list shows a row: its icon and the highlight of the row
// that holds the keyboard focus.
#include "results/ResultLook.h"

#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"

#include <algorithm>
#include <cmath>

namespace {
const QColor kFocusedText(0, 0, 255);
const QColor kFocusedBackground(255, 255, 0);
// WCAG AA for ordinary text: the folder and size cells must be readable at
// least this well on whatever background the list has.
constexpr double kMinimumContrast = 4.5;

// WCAG 2's relative luminance of an sRGB colour, 0 (black) to 1 (white).
double Luminance(const QColor& c) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Black where the background is light enough to read it on; on a dark one
// the palette's own text colour, or white should a theme's text fall short
// there (white reads well on any background too dark for black).
QColor NormalText(const QColor& background, const QColor& paletteText) {
    if (Contrast(Qt::black, background) >= kMinimumContrast) return Qt::black;
    if (Contrast(paletteText, background) >= kMinimumContrast) return paletteText;
    return Qt::white;
}
} // namespace

int RowIconIndex(const ResultModel& model, int row) {
    return platform::SystemIconIndex(model.Caption(row));
}

void SetCellLook(unsigned state, platform::TCustomDrawCanvas& canvas) {
    if (state & platform::cdsFocused) {
        canvas.font.setBold(true);
        canvas.text = kFocusedText;
        canvas.background = kFocusedBackground;
    } else {
        canvas.font.setBold(false);
        canvas.text = NormalText(canvas.background, canvas.text);
    }
}
