#include "results/ResultModel.h"

#include "search/FileSizeText.h"

namespace {

QString Decode(std::string_view bytes) {
    // Bytes that are not valid UTF-8 show as U+FFFD; the row keeps the bytes.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ResultModel::Caption(int row) const {
    const ResultRow& r = Row(row);
    if (r.flags & ResultRow::kEdited) {
        const auto it = edited_.find(r.name);
        if (it != edited_.end()) return it->second;
    }
    return Decode(r.nameBytes());
}

std::string_view ResultModel::FolderBytes(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasFolder)) return {};
    return folders_[r.folder];
}

std::optional<QString> ResultModel::SizeCell(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasSize)) return std::nullopt;
    return SizeCellText(r.size);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const int row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case NameColumn:
            return Caption(row);
        case FolderColumn:
            if (Row(row).flags & ResultRow::kHasFolder) return Decode(FolderBytes(row));
            return {};
        case SizeColumn:
            if (auto cell = SizeCell(row)) return *cell;
            return {};
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment align = index.column() == SizeColumn ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case NameColumn:
        return QStringLiteral("Archivo.");
    case FolderColumn:
        return QStringLiteral("Ruta");
    case SizeColumn:
        return QStringLiteral("Tamaño.");
    default:
        return {};
    }
}

void ResultModel::Clear() {
    beginResetModel();
    rows_ = {};
    folders_ = {};
    names_.clear();
    edited_.clear();
    endResetModel();
}

void ResultModel::AppendRows(const ResultRow* rows, std::size_t count,
                             std::vector<std::string>&& folders, NameArena&& names) {
    names_.adopt(std::move(names));
    const auto base = static_cast<std::uint32_t>(folders_.size());
    for (auto& f : folders)
        folders_.push_back(std::move(f));
    if (count == 0) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        ResultRow r = rows[i];
        r.folder += base;
        rows_.push_back(r);
    }
    endInsertRows();
}

void ResultModel::RemoveRowAt(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    beginRemoveRows(QModelIndex(), row, row);
    const auto it = rows_.begin() + row;
    if (it->flags & ResultRow::kEdited) edited_.erase(it->name);
    rows_.erase(it);
    endRemoveRows();
}
