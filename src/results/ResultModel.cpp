#include "results/ResultModel.h"

#include "platform/system/ScratchArray.h"
#include "platform/text/SizeText.h"
#include "platform/text/Utf8.h"
#include "results/PathTransfer.h"

#include <QMimeData>
#include <QTextDocument>

#include <algorithm>
#include <set>

namespace {

// How many rows ahead a reorder asks for a row it will copy: far enough to
// hide a cache miss, near enough that the line is still there.
constexpr std::size_t kFetchAhead = 16;

// A cell's tooltip: the exact characters of its name or folder, when the
// shown text does not tell them (an NFD name beside its NFC twin, a mark
// beside the same characters typed).
QVariant ExactTextTip(const QString& shown, std::string_view bytes) {
    const QString exact = platform::ExactText(bytes);
    if (exact.isEmpty()) return {};
    // As rich text, so that a name that looks like markup is read as typed.
    return Qt::convertFromPlainText(shown + QStringLiteral("\nCaracteres exactos: ") + exact,
                                    Qt::WhiteSpaceNormal);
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
    return platform::DecodedText(r.NameBytes());
}

QString ResultModel::ShownCaption(int row) const {
    const ResultRow& r = Row(row);
    if (r.flags & ResultRow::kEdited) {
        const auto it = edited_.find(r.name);
        if (it != edited_.end()) return platform::ShownText(QStringView(it->second));
    }
    return platform::ShownText(r.NameBytes());
}

std::string ResultModel::CaptionBytes(int row) const {
    const ResultRow& r = Row(row);
    if (r.flags & ResultRow::kEdited) return Caption(row).toStdString();
    return std::string(r.NameBytes());
}

std::string ResultModel::FolderBytes(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasFolder)) return {};
    return folderText_.Text(folderTree_, folderNodes_[r.folder]);
}

std::string ResultModel::FullPath(int row) const {
    return FolderBytes(row) + CaptionBytes(row);
}

std::optional<std::uint32_t> ResultModel::FolderOf(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasFolder)) return std::nullopt;
    return r.folder;
}

platform::FolderOrigin ResultModel::FolderOriginOf(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasFolder) || r.folder >= origins_.size()) return {};
    return origins_[r.folder];
}

std::optional<std::int32_t> ResultModel::SizeOf(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasSize)) return std::nullopt;
    return r.size;
}

std::optional<QString> ResultModel::SizeCell(int row) const {
    const ResultRow& r = Row(row);
    if (!(r.flags & ResultRow::kHasSize)) return std::nullopt;
    return platform::SizeCellText(r.size);
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const int row = index.row();
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn:
            return ShownCaption(row);
        case FolderColumn:
            if (Row(row).flags & ResultRow::kHasFolder)
                return platform::ShownText(std::string_view(FolderBytes(row)));
            return {};
        case SizeColumn:
            if (auto cell = SizeCell(row)) return *cell;
            return {};
        default:
            return {};
        }
    }
    // The editor gets the caption itself, never its marks.
    if (role == Qt::EditRole && index.column() == NameColumn) return Caption(row);
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn:
            return ExactTextTip(ShownCaption(row), CaptionBytes(row));
        case FolderColumn: {
            const std::string folder = FolderBytes(row);
            return ExactTextTip(platform::ShownText(std::string_view(folder)), folder);
        }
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
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole) {
        const Qt::Alignment align = section == SizeColumn ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(align | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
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

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == NameColumn) f |= Qt::ItemIsEditable;
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList ResultModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

QMimeData* ResultModel::mimeData(const QModelIndexList& indexes) const {
    // A report view hands over every cell of a row: each row's file once,
    // in the list's order.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.model() == this && index.row() < rowCount())
            rows.insert(index.row());
    std::vector<std::string> paths;
    for (const int row : rows)
        if (!FolderBytes(row).empty()) paths.push_back(FullPath(row));
    if (paths.empty()) return nullptr;
    return PathsMimeData(paths, PathUse::Drag);
}

Qt::DropActions ResultModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::LinkAction;
}

Qt::DropActions ResultModel::supportedDropActions() const {
    return Qt::IgnoreAction;
}

bool ResultModel::canDropMimeData(const QMimeData* /*data*/, Qt::DropAction /*action*/, int /*row*/,
                                  int /*column*/, const QModelIndex& /*parent*/) const {
    return false;
}

bool ResultModel::dropMimeData(const QMimeData* /*data*/, Qt::DropAction /*action*/, int /*row*/,
                               int /*column*/, const QModelIndex& /*parent*/) {
    return false;
}

bool ResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != NameColumn ||
        index.row() >= static_cast<int>(rows_.size()))
        return false;
    const QString text = value.toString();
    // The caption names the file the row's actions work on: it must stay a
    // single name inside the row's folder.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..") ||
        text.contains(QLatin1Char('/')) || text.contains(QChar(u'\0')))
        return false;
    ResultRow& r = rows_[static_cast<std::size_t>(index.row())];
    if (text == platform::DecodedText(r.NameBytes()) && !(r.flags & ResultRow::kEdited))
        return true;
    edited_[r.name] = text;
    r.flags |= ResultRow::kEdited;
    Q_EMIT dataChanged(index, index);
    return true;
}

std::string_view ResultModel::CellText(int row, int column, std::string& scratch) const {
    const ResultRow& r = Row(row);
    switch (column) {
    case NameColumn:
        if (r.flags & ResultRow::kEdited) {
            const auto it = edited_.find(r.name);
            if (it != edited_.end()) {
                scratch = it->second.toStdString();
                return scratch;
            }
        }
        return r.NameBytes();
    case FolderColumn:
        if (!(r.flags & ResultRow::kHasFolder)) return {};
        scratch = folderText_.Text(folderTree_, folderNodes_[r.folder]);
        return scratch;
    case SizeColumn:
        if (!(r.flags & ResultRow::kHasSize)) return {};
        scratch.clear();
        platform::AppendSizeCellText(scratch, r.size);
        return scratch;
    default:
        return {};
    }
}

void ResultModel::Reorder(std::span<const std::uint32_t> order) {
    const std::size_t n = rows_.size();
    if (order.size() != n) return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    {
        // Gathered into scratch, then copied back in sequence over the rows
        // where they lie: the deque keeps its blocks, and no second one is
        // built and torn down.
        platform::ScratchArray<ResultRow> sorted(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Read at random: fetched ahead so the cache misses overlap.
            if (i + kFetchAhead < n) __builtin_prefetch(&rows_[order[i + kFetchAhead]]);
            sorted[i] = rows_[order[i]];
        }
        std::copy(sorted.begin(), sorted.end(), rows_.begin());
    }
    // Only the indexes the views hold on to (selection, current row, an open
    // editor) need moving: their rows are found in one pass over the order,
    // with no table of every row's new place.
    const QModelIndexList before = persistentIndexList();
    if (before.isEmpty()) {
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        return;
    }
    std::vector<std::uint32_t> held;
    held.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& idx : before)
        held.push_back(static_cast<std::uint32_t>(idx.row()));
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<bool> isHeld(n);
    for (const std::uint32_t row : held)
        isHeld[row] = true;
    const auto place = [&held](std::uint32_t row) {
        return static_cast<std::size_t>(std::lower_bound(held.begin(), held.end(), row) -
                                        held.begin());
    };
    std::vector<int> newRow(held.size());
    for (std::size_t i = 0; i < n; ++i)
        if (isHeld[order[i]]) newRow[place(order[i])] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
        after.push_back(index(newRow[place(static_cast<std::uint32_t>(idx.row()))], idx.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultModel::Clear() {
    beginResetModel();
    rows_ = {};
    folderText_.Reset();
    folderTree_.Clear();
    runBase_ = 0;
    folderNodes_ = {};
    origins_ = {};
    names_.Clear();
    edited_.clear();
    endResetModel();
}

void ResultModel::AppendBatch(ActionBatch& batch) {
    if (!batch.folderNodes.empty()) {
        // A search's first nodes go after those of the searches before it.
        if (batch.firstFolderNode == 0) runBase_ = static_cast<std::uint32_t>(folderTree_.Size());
        Q_ASSERT(folderTree_.Size() == std::size_t{runBase_} + batch.firstFolderNode);
        batch.AddFolderNodes(folderTree_, runBase_);
    }
    AppendCells(batch.rows.data(), batch.rows.size(), batch.folders, runBase_, batch.origins);
    batch.names.Clear();
}

std::string ResultModel::RunText(const ActionBatch::Text& text) const {
    if (text.folder == FolderTree::kNoParent) return text.rest;
    return folderText_.Text(folderTree_, runBase_ + text.folder) + text.rest;
}

void ResultModel::AppendRows(const ResultRow* rows, std::size_t count,
                             std::vector<std::string>&& folders, NameArena&& names,
                             const std::vector<platform::FolderOrigin>& origins) {
    // Whole texts: each a node of its own.
    std::vector<std::uint32_t> nodes;
    nodes.reserve(folders.size());
    for (const std::string& folder : folders)
        nodes.push_back(folderTree_.Add(FolderTree::kNoParent, folder));
    AppendCells(rows, count, nodes, 0, origins);
    names.Clear();
}

void ResultModel::AppendCells(const ResultRow* rows, std::size_t count,
                              const std::vector<std::uint32_t>& nodes, std::uint32_t nodeBase,
                              const std::vector<platform::FolderOrigin>& origins) {
    const auto base = static_cast<std::uint32_t>(folderNodes_.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        folderNodes_.push_back(nodeBase + nodes[i]);
        origins_.push_back(i < origins.size() ? origins[i] : platform::FolderOrigin{});
    }
    if (count == 0) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        ResultRow r = rows[i];
        r.folder += base;
        // Copied into blocks the model fills to the end: a batch's own
        // blocks are mostly empty at its last one, which adds up over
        // thousands of batches.
        r.name = names_.Store(r.NameBytes());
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
