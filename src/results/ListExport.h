#pragma once

// The result list saved to a file ("Guardar lista…"): the rows are copied,
// as bytes, on the window's thread, and made into the file's text on the
// thread that writes it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ResultModel;

// A copy of the rows of the list, in its order: three cells a row, the
// name (the file's own bytes, or the edited caption in UTF-8), the folder
// cell (bytes) and the size cell (UTF-8, empty when the row has none).
class ListRows {
public:
    static constexpr int kCells = 3;

    std::size_t Count() const { return ends_.size() / kCells; }
    std::string_view Cell(std::size_t row, int cell) const;
    // The column captions, as the list's header shows them.
    const std::vector<std::string>& Captions() const { return captions_; }

    void AddCaption(std::string_view caption) { captions_.emplace_back(caption); }
    void AddCell(std::string_view text);

private:
    std::string bytes_;             // every cell, back to back
    std::vector<std::size_t> ends_; // where each cell ends in bytes_
    std::vector<std::string> captions_;
};

// Every row of `model`, as it is now.
ListRows CopyListRows(const ResultModel& model);

enum class ListFormat {
    // RFC 4180: a line of the captions, then one line a row (name, folder,
    // size cell), CR LF after each; a field holding a comma, a quote, CR or
    // LF is quoted, its quotes doubled. UTF-8 throughout: a byte of a name
    // or folder that is not UTF-8 is written as U+FFFD, as the list shows it.
    Csv,
    // One full path a line (folder and name, the file system's own bytes),
    // LF after each; a row with no folder cell has no path and no line.
    Paths,
};

// The text of the file that holds `rows` in `format`.
std::string ListFileText(const ListRows& rows, ListFormat format);
