#pragma once

#include "platform/system/ScratchArray.h"

#include <cstdint>

class ResultModel;

// The order a click on the header of `column` gives the rows: ascending by
// the column's text as CompareRows compares it, rows of equal text in their
// present order. Place i gets the row that is now order[i].
platform::ScratchArray<std::uint32_t> SortOrder(const ResultModel& model, int column);

// Two rows compared by their text in `column` (0 the caption, 1 the folder,
// 2 the size text), with platform::CompareText; a missing cell compares as
// empty text. Negative, zero or positive.
int CompareRows(const ResultModel& model, int row1, int row2, int column);
