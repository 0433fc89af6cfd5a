// How the result list shows a row: its icon and the highlight of the row
// that holds the keyboard focus.
#include "results/ResultLook.h"

#include "platform/widgets/SystemImageList.h"
#include "platform/widgets/TListView.h"
#include "results/ResultModel.h"

namespace {
const QColor kFocusedText(0, 0, 255);
const QColor kFocusedBackground(255, 255, 0);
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
        canvas.text = Qt::black;
    }
}
