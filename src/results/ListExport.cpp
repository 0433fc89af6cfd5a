#include "results/ListExport.h"

#include "results/ResultModel.h"

#include <QString>

std::string_view ListRows::Cell(std::size_t row, int cell) const {
    const std::size_t at = row * kCells + static_cast<std::size_t>(cell);
    const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(bytes_).substr(begin, ends_[at] - begin);
}

void ListRows::AddCell(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
}

ListRows CopyListRows(const ResultModel& model) {
    ListRows rows;
    for (int column = 0; column < ListRows::kCells; ++column)
        rows.AddCaption(
            model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    std::string scratch;
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < ListRows::kCells; ++column)
            rows.AddCell(model.CellText(row, column, scratch));
    return rows;
}

namespace {

// As the list shows it: every byte that is not UTF-8 becomes U+FFFD.
std::string ShownUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

void AppendCsvField(std::string& out, std::string_view field) {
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
        std::vector<std::string> fields(ListRows::kCells);
        for (std::size_t row = 0; row < rows.Count(); ++row) {
            for (int cell = 0; cell < ListRows::kCells; ++cell)
                fields[static_cast<std::size_t>(cell)] = ShownUtf8(rows.Cell(row, cell));
            AppendCsvLine(out, fields);
        }
        return out;
    }
    for (std::size_t row = 0; row < rows.Count(); ++row) {
        const std::string_view folder = rows.Cell(row, ResultModel::FolderColumn);
        if (folder.empty()) continue;
        out.append(folder).append(rows.Cell(row, ResultModel::NameColumn)) += '\n';
    }
    return out;
}
