// How the result list shows its rows: icons, sorting and the highlight of
// the row that holds the keyboard focus.
#include "window/Unit3.h"

#include "platform/SystemImageList.h"
#include "platform/TextCompare.h"
#include "platform/TListView.h"
#include "results/ResultModel.h"

#include <algorithm>
#include <numeric>

namespace {

const QColor kFocusedText(0, 0, 255);
const QColor kFocusedBackground(255, 255, 0);

} // namespace

void TForm3::AttachSystemImageLists() {
    ListView1->SetLargeImages(&platform::SystemImageList(true));
    ListView1->SetSmallImages(&platform::SystemImageList(false));
}

int TForm3::lvwFilesGetImageIndex(int row) const {
    // The bare name: the type comes from the name, the file is not touched.
    return platform::SystemIconIndex(results_->Caption(row));
}

void TForm3::ListView1ColumnClick(int column) {
    SortColumn.store(column);
    // Each row's text is made once, then only compared: sorting row numbers
    // over these texts keeps a million rows well under a second.
    const ResultModel::ColumnTexts texts = results_->TextsOfColumn(column);
    std::vector<std::uint32_t> order(texts.texts.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&texts](std::uint32_t a, std::uint32_t b) {
        return platform::CompareText(texts.texts[a], texts.texts[b]) < 0;
    });
    results_->Reorder(order);
}

int TForm3::ListView1Compare(int row1, int row2) const {
    // Column 0 is the caption; column k shows the row's cell k - 1, which the
    // model numbers as its column k. A missing cell compares as empty text.
    const int column = SortColumn.load();
    std::string scratch1;
    std::string scratch2;
    return platform::CompareText(results_->CellText(row1, column, scratch1),
                                 results_->CellText(row2, column, scratch2));
}

void TForm3::ListView1CustomDrawSubItem(int /*row*/, int /*subItem*/, unsigned state,
                                        platform::TCustomDrawCanvas& canvas) {
    if (state & platform::cdsFocused) {
        canvas.font.setBold(true);
        canvas.text = kFocusedText;
        canvas.background = kFocusedBackground;
    } else {
        canvas.font.setBold(false);
        canvas.text = Qt::black;
    }
}
