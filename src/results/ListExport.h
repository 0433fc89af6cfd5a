#pragma once

// The result list saved to a file ("Guardar lista…"): the rows are copied,
// as bytes, on the window's thread, and made into the file's text on the
// thread that writes it.

#include "search/FolderTree.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ResultModel;

// A copy of the rows of the list, in its order, as little as the window's
// thread can copy: each row's name (the file's own bytes, or the edited
// caption in UTF-8), which folder it is in and its size; the folder tree. The texts of the size
// cells are made on the thread that writes.
class ListRows {
public:
    static constexpr std::uint32_t kNoFolder = UINT32_MAX;
    static constexpr std::int64_t kNoSize = INT64_MIN;

    std::size_t Count() const { return nameEnds_.size(); }
    std::string_view Name(std::size_t row) const;
    // The folder cell's bytes; empty when the row has none. Valid until the
    // next call.
    std::string_view Folder(std::size_t row) const;
    // The size cell as the list shows it; empty when the row has none.
    std::string SizeCell(std::size_t row) const;
    // The column captions, as the list's header shows them.
    const std::vector<std::string>& Captions() const { return captions_; }

    void AddCaption(std::string_view caption) { captions_.emplace_back(caption); }
    // The folder cells are nodes of `tree`: the folder cell k, node folders[k].
    void SetFolders(const FolderTree& tree, std::vector<std::uint32_t> folders);
    void AddRow(std::string_view name, std::uint32_t folder, std::int64_t size);
    void Reserve(std::size_t rows);

private:
    std::string names_;                 // every name, back to back
    std::vector<std::size_t> nameEnds_; // where each row's name ends in names_
    std::vector<std::uint32_t> folderOf_;
    std::vector<std::int64_t> sizes_;
    FolderTree tree_;
    std::vector<std::uint32_t> folders_; // a node of tree_ for each folder cell
    mutable FolderTextCursor folderText_;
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
