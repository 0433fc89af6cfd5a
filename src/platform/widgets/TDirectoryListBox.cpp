#include "platform/widgets/TDirectoryListBox.h"

#include "platform/text/Utf8.h"
#include "platform/system/EntryListing.h"
#include "platform/system/UniqueFd.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/ShownItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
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

// The name a folder is shown by while the list waits for it.
std::string NameOf(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos || slash + 1 == folder.size() ? folder
                                                                    : folder.substr(slash + 1);
}

// Sorted by name without regard to case, as the list shows them.
void SortAsShown(std::vector<std::string>& names) {
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
        keyed.emplace_back(platform::DecodedText(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int byText = QString::compare(a.first, b.first, Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a.second < b.second;
    });
    names.clear();
    for (auto& entry : keyed)
        names.push_back(std::move(entry.second));
}

// The reason `folder` cannot be entered (what changing into it would
// answer), or 0. Enters nothing: the folder is only looked up.
int EnterError(const std::string& folder) {
    const UniqueFd found(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!found.valid()) return errno;
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) return 0;
    // A sandbox whose system-call filter predates faccessat2 refuses
    // AT_EACCESS with EPERM; the older call asks for the real ids, which are
    // the program's effective ones.
    if (errno != EPERM) return errno;
    return ::syscall(SYS_faccessat, AT_FDCWD, folder.c_str(), X_OK) == 0 ? 0 : errno;
}

} // namespace

// What a thread of its own learned of a folder.
struct TDirectoryListBox::FolderRead {
    int error = 0;                       // why none of the folders asked for can be entered
    std::size_t chosen = 0;              // which of them was entered
    std::vector<std::string> subfolders; // the visible ones, sorted as shown
    // Links and names of an unknown kind: whether they lead to a folder is
    // asked next, apart, since a link may lead into a share that does not
    // answer while the folder itself does.
    std::vector<ListedEntry> unsure;
};

namespace {

using FolderRead = TDirectoryListBox::FolderRead;

// The visible subfolders of `folder` by their kind in the listing. A folder
// that cannot be read has none.
FolderRead ReadFolder(const std::string& folder) {
    FolderRead read;
    FolderListing listing;
    if (!listing.OpenPath(folder)) return read;
    FolderListing::Entry entry{};
    while (listing.Next(entry)) {
        if (entry.name[0] == '.') continue; // hidden, and "." and ".."
        if (entry.type == DT_DIR) {
            read.subfolders.emplace_back(entry.name);
        } else if (KindNeedsAsking(entry.type)) {
            read.unsure.push_back({entry.name, entry.type});
        }
    }
    SortAsShown(read.subfolders);
    return read;
}

// Enters the first of `candidates` that can be entered and reads it.
FolderRead EnterFirst(const std::vector<std::string>& candidates) {
    FolderRead read;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const int error = EnterError(candidates[i]);
        if (error == 0) {
            read = ReadFolder(candidates[i]);
            read.chosen = i;
            return read;
        }
        read.error = error;
    }
    return read;
}

// `subfolders` with the names of `unsure` that lead to a folder, sorted.
FolderRead WithLinkedFolders(const std::string& folder, std::vector<std::string> subfolders,
                             const std::vector<ListedEntry>& unsure) {
    const UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        for (const ListedEntry& entry : unsure) {
            if (NatureOf(dir.get(), entry.name.c_str(), entry.type).kind == EntryKind::Folder)
                subfolders.push_back(entry.name);
        }
        SortAsShown(subfolders);
    }
    FolderRead read;
    read.subfolders = std::move(subfolders);
    return read;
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

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : TDirectoryListBox(DriveSources{}, WaitingTexts{}, parent) {}

TDirectoryListBox::TDirectoryListBox(DriveSources sources, WaitingTexts texts, QWidget* parent)
    : QListWidget(parent), sources_(std::move(sources)), texts_(std::move(texts)) {
    setItemDelegate(new TreeIndentDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(kIconSize, kIconSize));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Not activated(): some styles emit it on a single click.
    connect(this, &QAbstractItemView::doubleClicked, this, &TDirectoryListBox::Open);
    // The working folder is named by the kernel from its own records: asking
    // for it reaches no file system.
    SetDirectory(WorkingFolder());
}

void TDirectoryListBox::SetDirectory(const std::string& bytes) {
    DropOpen();
    std::string folder = Normalize(bytes);
    // Read afresh: drives come and go while the program runs.
    std::string drive = MountHolding(folder, ReadDrives(sources_));
    const bool changed = MakeCurrent(std::move(folder), std::move(drive));
    Fill();
    if (changed) Q_EMIT DirectoryChanged();
    ReadSubfolders();
}

void TDirectoryListBox::SetDrive(const std::string& mountPath, Answer answer) {
    const std::string root = Normalize(mountPath);
    std::vector<std::string> candidates;
    const auto last = lastFolder_.find(root);
    if (last != lastFolder_.end() && last->second != root) candidates.push_back(last->second);
    candidates.push_back(root);
    StartOpen(std::move(candidates), root, root, std::move(answer));
}

void TDirectoryListBox::OpenFolder(const std::string& bytes, Answer answer) {
    // An empty name is no folder, though Normalize would make it this one.
    if (bytes.empty()) {
        if (answer) answer(ENOENT);
        return;
    }
    std::string folder = Normalize(bytes);
    std::string drive = MountHolding(folder, ReadDrives(sources_));
    std::string name = NameOf(folder);
    StartOpen({std::move(folder)}, std::move(drive), std::move(name), std::move(answer));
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
    if (folder.empty()) return; // the entry that says what the list waits for
    // Opening an entry never leaves the drive, even into a folder that is
    // itself a mount point: the list stays rooted where the user is.
    std::string drive =
        IsWithinFolder(folder, drive_) ? drive_ : MountHolding(folder, ReadDrives(sources_));
    std::string name = NameOf(folder);
    StartOpen({std::move(folder)}, std::move(drive), std::move(name), [](int error) {
        if (error != 0 && error != ECANCELED) QApplication::beep();
    });
}

void TDirectoryListBox::StartOpen(std::vector<std::string> candidates, std::string drive,
                                  std::string waitName, Answer answer) {
    if (opening_.Pending() && candidates == openingTargets_) {
        // Asked again while it waits: a second thread would only wait beside
        // the first. The newer asker gets the answer.
        Answer previous = std::exchange(openingAnswer_, std::move(answer));
        if (previous) previous(ECANCELED);
        return;
    }
    Answer previous = std::exchange(openingAnswer_, std::move(answer));
    openingTargets_ = candidates;
    openingName_ = std::move(waitName);
    openingSlow_ = false;
    opening_ = RunInBackground(
        this, [candidates = std::move(candidates)] { return EnterFirst(candidates); },
        [this, drive = std::move(drive)](FolderRead read) { OpenAnswered(std::move(read), drive); },
        [this] {
            openingSlow_ = true;
            ShowWaiting();
        });
    // The user may go on meanwhile: the pointer says the list is at work.
    viewport()->setCursor(Qt::BusyCursor);
    ShowWaiting();
    if (previous) previous(ECANCELED);
}

void TDirectoryListBox::OpenAnswered(FolderRead read, const std::string& drive) {
    viewport()->unsetCursor();
    openingSlow_ = false;
    Answer answer = std::exchange(openingAnswer_, nullptr);
    const int error = read.error;
    if (error == 0) {
        const bool changed = MakeCurrent(openingTargets_[read.chosen], drive);
        subfolders_ = std::move(read.subfolders);
        Fill();
        if (changed) Q_EMIT DirectoryChanged();
        CheckLinks(std::move(read.unsure));
    } else {
        ShowWaiting();
    }
    if (answer) answer(error);
}

void TDirectoryListBox::DropOpen() {
    if (!opening_.Pending()) return;
    opening_.Cancel();
    viewport()->unsetCursor();
    openingSlow_ = false;
    ShowWaiting();
    Answer answer = std::exchange(openingAnswer_, nullptr);
    if (answer) answer(ECANCELED);
}

bool TDirectoryListBox::MakeCurrent(std::string folder, std::string drive) {
    const bool changed = folder != directory_;
    directory_ = std::move(folder);
    drive_ = std::move(drive);
    lastFolder_[drive_] = directory_;
    // Whatever was still being read was read for the folder left.
    listing_.Cancel();
    listingSlow_ = false;
    checkingLinks_ = false;
    subfolders_.clear();
    return changed;
}

void TDirectoryListBox::ReadSubfolders() {
    listing_ = RunInBackground(
        this, [folder = directory_] { return ReadFolder(folder); },
        [this](FolderRead read) {
            listingSlow_ = false;
            subfolders_ = std::move(read.subfolders);
            Fill();
            CheckLinks(std::move(read.unsure));
        },
        [this] {
            listingSlow_ = true;
            ShowWaiting();
        });
}

void TDirectoryListBox::CheckLinks(std::vector<ListedEntry> unsure) {
    if (unsure.empty()) {
        checkingLinks_ = false;
        ShowWaiting();
        Q_EMIT Filled();
        return;
    }
    checkingLinks_ = true;
    listing_ = RunInBackground(
        this,
        [folder = directory_, found = subfolders_, unsure = std::move(unsure)]() mutable {
            return WithLinkedFolders(folder, std::move(found), unsure);
        },
        [this](FolderRead read) {
            listingSlow_ = false;
            checkingLinks_ = false;
            subfolders_ = std::move(read.subfolders);
            Fill();
            Q_EMIT Filled();
        },
        [this] {
            listingSlow_ = true;
            ShowWaiting();
        });
}

void TDirectoryListBox::Fill() {
    // The same folder filled again (its links checked): the highlight stays
    // where the user put it.
    const bool again = filledFor_ == directory_;
    const QByteArray highlighted =
        again && currentItem() ? currentItem()->data(kPathRole).toByteArray() : QByteArray();
    filledFor_ = directory_;
    waiting_ = nullptr; // goes with the rest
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
    int current = count() - 1;

    // The subfolders, many thousands in some folders, go in with one
    // insertion; their data is set while the model is quiet, since the view
    // reads it only when it paints them.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(subfolders_.size()));
    for (const std::string& name : subfolders_)
        texts.append(platform::ShownText(name));
    const int first = count();
    addItems(texts);
    {
        const QSignalBlocker quiet(model());
        for (std::size_t i = 0; i < subfolders_.size(); ++i) {
            QListWidgetItem* entry = item(first + static_cast<int>(i));
            entry->setIcon(closed);
            entry->setData(kPathRole, Bytes(Join(directory_, subfolders_[i])));
            entry->setData(kDepthRole, depth + 1);
        }
    }
    if (!highlighted.isEmpty()) {
        for (int row = 0; row < count(); ++row) {
            if (item(row)->data(kPathRole).toByteArray() == highlighted) {
                current = row;
                break;
            }
        }
    }
    setCurrentRow(current);
    ShowWaiting();
}

void TDirectoryListBox::ShowWaiting() {
    const auto forFolder = [this](const std::string& name) {
        return texts_.forFolder ? texts_.forFolder(ShownText(name)) : QString();
    };
    const bool forOpen = opening_.Pending() && openingSlow_;
    const bool forListing = !forOpen && listing_.Pending() && listingSlow_;
    QString text;
    if (forOpen)
        text = forFolder(openingName_);
    else if (forListing)
        text = checkingLinks_ ? texts_.forLinks : forFolder(NameOf(directory_));
    if (!forOpen && !forListing) {
        delete waiting_; // a QListWidgetItem leaves its list as it goes
        waiting_ = nullptr;
        return;
    }
    if (!waiting_) {
        // A line of the list that says what it waits for: neither chosen nor
        // opened, and read out by a screen reader as the list's last line.
        waiting_ = new QListWidgetItem(this);
        waiting_->setFlags(Qt::NoItemFlags);
        QFont italic = font();
        italic.setItalic(true);
        waiting_->setFont(italic);
        int depth = 0;
        for (std::size_t i = drive_.size(); i < directory_.size(); ++i)
            if (directory_[i] == '/') ++depth;
        waiting_->setData(kDepthRole, depth + 1);
    }
    waiting_->setText(text);
}

} // namespace platform
