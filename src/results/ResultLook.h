#pragma once

class ResultModel;

namespace platform {
struct TCustomDrawCanvas;
}

// The file-type icon of a row, an index into the system image lists: found
// from its caption, the bare name, alone; the file is never touched.
int RowIconIndex(const ResultModel& model, int row);

// How a folder or size cell is drawn, given the state of its row: the row
// that holds the keyboard focus in bold blue on yellow, any other in regular
// black on the list's own background.
void SetCellLook(unsigned state, platform::TCustomDrawCanvas& canvas);
