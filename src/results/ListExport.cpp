/*
 * Turns the result list into file text in two steps: CopyListRows takes a plain copy of the
 * model's rows, and ListFileText later formats that copy without going back to the model. ListRows
 * packs the names into one string and keeps parallel vectors for name ends, folder cells and
 * sizes, so AddRow must extend them together. Folder and size texts are built only when asked for.
 */
#include "results/ListExport.h"

#include "platform/text/SizeText.h"
#include "results/ResultModel.h"

#include <QString>

#include <optional>

std::string_view ListRows::Name(std::size_t row) const {
    // With the names "a.txt" and "bc" the ends are 5 and 7, so row 1 is the 2 bytes from offset 5.
    const std::size_t begin = row == 0 ? 0 : nameEnds_[row - 1];
    return std::string_view(names_).substr(begin, nameEnds_[row] - begin);
}

std::string_view ListRows::Folder(std::size_t row) const {
    const std::uint32_t folder = folderOf_[row];
    return folder == kNoFolder ? std::string_view()
                               : std::string_view(folderText_.Text(tree_, folders_[folder]));
}

void ListRows::SetFolders(const FolderTree& tree, std::vector<std::uint32_t> folders) {
    tree_ = tree;
    // The cursor may have been used on the earlier tree, so it starts over before it reads nodes
    // of the new one.
    folderText_.Reset();
    folders_ = std::move(folders);
}

std::string ListRows::SizeCell(std::size_t row) const {
    std::string text;
    // CopyListRows puts in 32-bit sizes, so narrowing them again loses nothing, and kNoSize lies
    // outside their range and can't equal a real one.
    if (sizes_[row] != kNoSize)
        platform::AppendSizeCellText(text, static_cast<std::int32_t>(sizes_[row]));
    return text;
}

void ListRows::AddRow(std::string_view name, std::uint32_t folder, std::int64_t size) {
    names_.append(name);
    nameEnds_.push_back(names_.size());
    folderOf_.push_back(folder);
    sizes_.push_back(size);
}

void ListRows::Reserve(std::size_t rows) {
    // names_ is left out, as the row count says nothing of the names' total length.
    nameEnds_.reserve(rows);
    folderOf_.reserve(rows);
    sizes_.reserve(rows);
}

ListRows CopyListRows(const ResultModel& model) {
    ListRows rows;
    for (int column = 0; column < ResultModel::ColumnCount; ++column)
        rows.AddCaption(
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    std::vector<std::uint32_t> folders(model.FolderCount());
    for (std::size_t folder = 0; folder < folders.size(); ++folder)
        folders[folder] = model.FolderNode(folder);
    rows.SetFolders(model.Folders(), std::move(folders));
    rows.Reserve(static_cast<std::size_t>(model.rowCount()));
    std::string scratch;
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::optional<std::int32_t> size = model.SizeOf(row);
        // AddRow copies the bytes at once, so one scratch string can serve every row.
        rows.AddRow(model.CellText(row, ResultModel::NameColumn, scratch),
                    model.FolderOf(row).value_or(ListRows::kNoFolder),
                    size ? *size : ListRows::kNoSize);
    }
    return rows;
}

namespace {

// As the list shows it: every byte that is not UTF-8 becomes U+FFFD.
std::string ShownUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

void AppendCsvField(std::string& out, std::string_view field) {
    // A field such as a"b,c comes out as "a""b,c", while one without these four characters is
    // written unchanged.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvLine(std::string& out, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        AppendCsvField(out, fields[i]);
    }
    out += "\r\n";
}

} // namespace

std::string ListFileText(const ListRows& rows, ListFormat format) {
    std::string out;
    if (format == ListFormat::Csv) {
        AppendCsvLine(out, rows.Captions());
        for (std::size_t row = 0; row < rows.Count(); ++row)
            AppendCsvLine(
                out, {ShownUtf8(rows.Name(row)), ShownUtf8(rows.Folder(row)), rows.SizeCell(row)});
        return out;
    }
    for (std::size_t row = 0; row < rows.Count(); ++row) {
        const std::string_view folder = rows.Folder(row);
        if (folder.empty()) continue;
        // Name reads only names_, so the folder view, valid until the next Folder call, still
        // holds here.
        out.append(folder).append(rows.Name(row)) += '\n';
    }
    return out;
}
