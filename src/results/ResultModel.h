#pragma once

#include "platform/system/FolderReach.h"
#include "search/ActionQueue.h"
#include "search/FolderTree.h"
#include "search/ResultRow.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The rows of the result list: name, folder and size of each found file.
// Names and folders are kept as the file system's bytes; they are decoded
// only to be shown.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, FolderColumn = 1, SizeColumn = 2, ColumnCount = 3 };

    explicit ResultModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Only the caption can be edited, and only into another file name: an
    // empty text, ".", "..", or one holding "/" or a NUL, is refused and the
    // caption kept.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Rows are dragged out as the files they name (see PathsMimeData): copied
    // or linked by whoever takes them, never moved, and nothing is dropped in.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void Clear();
    // Appends the batch's rows in one insertion, with its folder cells and
    // the nodes the run's folder tree gained; the rows' names are copied
    // into the model's own storage. The batches of a run come in order.
    void AppendBatch(ActionBatch& batch);
    // A status text of the running search's last batch appended (see
    // ActionBatch::Text), whole.
    std::string RunText(const ActionBatch::Text& text) const;
    // Appends rows[0..count) in one insertion. Their `folder` fields index
    // `folders`, whole texts; their names, which live in `names`, are copied
    // into the model's own storage, so `names` can go with its batch.
    // `origins` says which folder each of `folders` was (missing ones are
    // not known, and their rows' files are not acted on).
    void AppendRows(const ResultRow* rows, std::size_t count, std::vector<std::string>&& folders,
                    NameArena&& names, const std::vector<platform::FolderOrigin>& origins = {});
    void RemoveRowAt(int row);

    const ResultRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The caption as text: the edited one, or the name decoded (no marks;
    // the list shows it through platform::ShownText).
    QString Caption(int row) const;
    std::string FolderBytes(int row) const; // empty when the row has no folder cell
    // The path the row's file actions work on: its folder and its caption,
    // the file name's own bytes while the caption is unedited.
    std::string FullPath(int row) const;
    std::optional<QString> SizeCell(int row) const;

    // A cell's text as UTF-8 bytes, the way the sort compares it: the name
    // (or its edited caption), the folder, or the size text; empty when the
    // row lacks the cell. May point into `scratch`.
    std::string_view CellText(int row, int column, std::string& scratch) const;
    // The folder table: each row's folder cell is one of its entries, each
    // the node of `Folders()` that spells its text (one node may be more
    // than one entry's).
    std::size_t FolderCount() const { return folderNodes_.size(); }
    std::uint32_t FolderNode(std::size_t id) const { return folderNodes_[id]; }
    const FolderTree& Folders() const { return folderTree_; }
    // Which folder the walk found the row's file in (see FolderReach.h); not
    // Known() when the row has no folder cell.
    platform::FolderOrigin FolderOriginOf(int row) const;
    // The row's index into the folder table; empty when it has no folder cell.
    std::optional<std::uint32_t> FolderOf(int row) const;
    // The row's size value; empty when it has no size cell.
    std::optional<std::int32_t> SizeOf(int row) const;
    // Puts the rows in a new order: row i becomes the row that was order[i].
    // The views keep their selection and current row.
    void Reorder(std::span<const std::uint32_t> order);

private:
    QString ShownCaption(int row) const;
    // Appends a folder cell for each of `nodes`, the tree's node `nodeBase`
    // plus it, then rows[0..count) in one insertion.
    void AppendCells(const ResultRow* rows, std::size_t count,
                     const std::vector<std::uint32_t>& nodes, std::uint32_t nodeBase,
                     const std::vector<platform::FolderOrigin>& origins);
    // The caption's bytes: the name's own until the caption is edited.
    std::string CaptionBytes(int row) const;

    // In chunks: growing never copies the rows, nor holds them twice.
    std::deque<ResultRow> rows_;
    FolderTree folderTree_;
    std::uint32_t runBase_ = 0;                   // the running search's node 0 in folderTree_
    std::vector<std::uint32_t> folderNodes_;      // the folder table: a node for each entry
    std::vector<platform::FolderOrigin> origins_; // one for each of folderNodes_
    // The last folder text made: the rows of a folder, and of its neighbours,
    // come one after another.
    mutable FolderTextCursor folderText_;
    NameArena names_;
    // Captions edited in place, keyed by the row's (unique, stable) name address.
    std::unordered_map<const char*, QString> edited_;
};
