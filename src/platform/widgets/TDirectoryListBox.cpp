#include "platform/widgets/TDirectoryListBox.h"

#include "platform/text/Utf8.h"
#include "platform/system/UniqueFd.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/ShownItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr int kItemHeight = 16;
constexpr int kIconSize = 16;
// Half an icon per level: deep paths still fit the narrow list.
constexpr int kIndentPerLevel = 8;

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string FromBytes(const QByteArray& a) {
    return std::string(a.constData(), static_cast<std::size_t>(a.size()));
}

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// Absolute, without empty, "." or ".." components; ".." is taken by the
// text, as a shell's cd does.
std::string Normalize(const std::string& path) {
    const std::string full =
        !path.empty() && path.front() == '/' ? path : Join(WorkingFolder(), path);
    std::vector<std::string_view> parts;
    const std::string_view text(full);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view part : parts)
        out.append("/").append(part);
    return out.empty() ? std::string("/") : out;
}

// The visible subfolders of `folder` (links to folders included), sorted by
// name without regard to case. A folder that cannot be read has none.
std::vector<std::string> Subfolders(const std::string& folder) {
    std::vector<std::pair<QString, std::string>> found;
    UniqueDir dir(::opendir(folder.c_str()));
    if (!dir.valid()) return {};
    while (const dirent* ent = ::readdir(dir.get())) {
        if (ent->d_name[0] == '.') continue; // hidden, and "." and ".."
        bool isFolder = ent->d_type == DT_DIR;
        if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(dir.fd(), ent->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder) found.emplace_back(platform::DecodedText(ent->d_name), ent->d_name);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int byText = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.second < b.second;
    });
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

// Draws every item shifted right by its depth, and makes them all one height.
// The current item is outlined while the list holds the focus.
class TreeIndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        initStyleOption(&shifted, index);
        shifted.rect.setLeft(option.rect.left() + Indent(index));
        DrawShownItem(painter, shifted, option.widget);
        if (option.state & QStyle::State_HasFocus)
            DrawFocusRing(*painter, shifted.rect, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width() + Indent(index), kItemHeight};
    }

private:
    static int Indent(const QModelIndex& index) {
        return index.data(TDirectoryListBox::kDepthRole).toInt() * kIndentPerLevel;
    }
};

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : TDirectoryListBox(DriveSources{}, parent) {}

TDirectoryListBox::TDirectoryListBox(DriveSources sources, QWidget* parent)
    : QListWidget(parent), sources_(std::move(sources)) {
    setItemDelegate(new TreeIndentDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Not activated(): some styles emit it on a single click.
    connect(this, &QAbstractItemView::doubleClicked, this, &TDirectoryListBox::Open);
    const std::string folder = WorkingFolder();
    MakeCurrent(folder, MountHolding(folder, ReadDrives(sources_)));
}

void TDirectoryListBox::SetDirectory(const std::string& bytes) {
    std::string folder = Normalize(bytes);
    if (::chdir(folder.c_str()) != 0) {
        // Still current: the search reports what it cannot read.
    }
    // Read afresh: drives come and go while the program runs.
    std::string drive = MountHolding(folder, ReadDrives(sources_));
    MakeCurrent(std::move(folder), std::move(drive));
}

bool TDirectoryListBox::SetDrive(const std::string& mountPath) {
    const std::string root = Normalize(mountPath);
    const auto last = lastFolder_.find(root);
    std::string target = last != lastFolder_.end() ? last->second : root;
    if (::chdir(target.c_str()) != 0) {
        if (target == root || ::chdir(root.c_str()) != 0) return false;
        target = root;
    }
    MakeCurrent(std::move(target), root);
    return true;
}

int TDirectoryListBox::OpenFolder(const std::string& bytes) {
    // An empty name is no folder, though Normalize would make it this one.
    if (bytes.empty()) return ENOENT;
    std::string folder = Normalize(bytes);
    if (::chdir(folder.c_str()) != 0) return errno;
    std::string drive = MountHolding(folder, ReadDrives(sources_));
    MakeCurrent(std::move(folder), std::move(drive));
    return 0;
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Open(currentIndex());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TDirectoryListBox::Open(const QModelIndex& index) {
    if (!index.isValid()) return;
    std::string folder = FromBytes(index.data(kPathRole).toByteArray());
    if (::chdir(folder.c_str()) != 0) {
        QApplication::beep();
        return;
    }
    // Opening an entry never leaves the drive, even into a folder that is
    // itself a mount point: the list stays rooted where the user is.
    std::string drive =
        IsWithinFolder(folder, drive_) ? drive_ : MountHolding(folder, ReadDrives(sources_));
    MakeCurrent(std::move(folder), std::move(drive));
}

void TDirectoryListBox::MakeCurrent(std::string folder, std::string drive) {
    const bool changed = folder != directory_;
    directory_ = std::move(folder);
    drive_ = std::move(drive);
    lastFolder_[drive_] = directory_;
    Fill();
    if (changed) Q_EMIT DirectoryChanged();
}

void TDirectoryListBox::Fill() {
    clear();
    const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"),
                                        style()->standardIcon(QStyle::SP_DirOpenIcon));
    const QIcon closed =
        QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirClosedIcon));
    const auto add = [this](const std::string& path, const QString& text, int depth,
                            const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, text, this);
        item->setData(kPathRole, Bytes(path));
        item->setData(kDepthRole, depth);
    };

    add(drive_, platform::ShownText(drive_), 0, open);
    int depth = 0;
    std::string path = drive_;
    const std::string_view below = std::string_view(directory_).substr(drive_.size());
    for (std::size_t start = 0; start < below.size();) {
        std::size_t end = below.find('/', start);
        if (end == std::string_view::npos) end = below.size();
        const std::string_view name = below.substr(start, end - start);
        if (!name.empty()) {
            path = Join(path, name);
            add(path, platform::ShownText(name), ++depth, open);
        }
        start = end + 1;
    }
    const int current = count() - 1;

    for (const std::string& name : Subfolders(directory_))
        add(Join(directory_, name), platform::ShownText(name), depth + 1, closed);
    setCurrentRow(current);
}

} // namespace platform
