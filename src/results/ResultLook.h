#pragma once

class ResultModel;

namespace platform {
struct TCustomDrawCanvas;
}

// The file-type icon of a row, an index into the system image lists: found
// from its caption, the bare name, alone; the file is never touched.
int RowIconIndex(const ResultModel& model, int row);

// How a folder or size cell is drawn, given the state of its row and the
// canvas as the list set it (its own font, text colour and background): the
// row that holds the keyboard focus in bold blue on yellow, any other in
// regular black on the list's own background where that is light, and in
// the list's text colour where it is dark (white should that colour not be
// readable there), so the text has a contrast of at least 4.5:1.
void SetCellLook(unsigned state, platform::TCustomDrawCanvas& canvas);
