#include "search/HeldPath.h"

#include "platform/system/EntryListing.h"
#include "platform/system/Logging.h"

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

constexpr char kSeparator = '/';

bool OutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

// A folder that cannot be opened because it is no longer a folder (gone, or
// replaced by a file or a link since it was listed) is simply not there;
// anything else keeps a folder from the walk, and is told.
bool WorthTelling(int error) {
    return error != 0 && error != ENOENT && error != ENOTDIR && error != ELOOP;
}

} // namespace

std::size_t HeldPath::FolderIdHash::operator()(const FolderId& id) const {
    // Inodes differ within a device; devices are few.
    constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ULL;
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(id.inode) ^
                                      static_cast<std::uint64_t>(id.device) * kSpread);
}

HeldPath::HeldPath(std::string start, bool recursive, std::size_t held, Owner& owner)
    : owner_(owner), recursive_(recursive), held_(held), path_(std::move(start)) {
    if (path_.empty() || path_.back() != kSeparator) path_ += kSeparator;
}

HeldPath::Event HeldPath::Next() {
    if (leaving_) {
        leaving_ = false;
        Leave();
    }
    if (!begun_) {
        begun_ = true;
        Begin();
        return Event::Entered;
    }
    if (frames_.empty()) return Event::End;
    Frame& top = frames_.back();
    if (top.lost) top.next = top.endSub;
    if (top.next < top.endSub) return EnterNext(top);
    // Its subfolders are done. The folder above is needed next: open it
    // again now, while this one is still open to find it by.
    const std::size_t index = frames_.size() - 1;
    if (index > 0) Reopen(index - 1);
    leaving_ = true;
    return Event::SubfoldersDone;
}

void HeldPath::Begin() {
    platform::HeldFolder folder = OpenFolder([&] { return platform::OpenFolderPath(path_); });
    if (!folder.valid() && folder.error != 0) owner_.NotOpened(path_, folder.error);
    owner_.Started(folder);
    start_ = {static_cast<std::uint64_t>(folder.device), static_cast<std::uint64_t>(folder.inode)};
    startLength_ = static_cast<std::uint32_t>(path_.size());
    Enter(std::move(folder));
}

void HeldPath::Enter(platform::HeldFolder folder) {
    Frame frame;
    if (folder.valid())
        frame.onPath =
            onPath_.emplace(FolderId{folder.device, folder.inode}, frames_.size()).second;
    frame.folder = std::move(folder);
    frame.pathEnd = path_.size();
    frame.firstSub = frame.endSub = frame.next = subfolders_.size();
    frames_.push_back(std::move(frame));
    HoldFewerFolders();
    ListSubfolders(frames_.back());
}

HeldPath::Event HeldPath::EnterNext(Frame& top) {
    const std::string& name = subfolders_[top.next++];
    // A subfolder passed over once stopped enters nothing.
    if (!owner_.MayEnter()) return Event::NotEntered;
    platform::HeldFolder sub;
    if (top.folder.valid()) {
        sub =
            OpenFolder([&] { return platform::OpenSubfolder(top.folder.fd.get(), name.c_str()); });
    }
    path_ += name;
    path_ += kSeparator;
    if (!sub.valid()) {
        if (WorthTelling(sub.error)) owner_.NotOpened(path_, sub.error);
    } else if (const auto same = onPath_.find({sub.device, sub.inode}); same != onPath_.end()) {
        // A folder already on the path (a file system that shows a link
        // to a folder above as a folder): entering it would never end.
        // It is walked as a folder that cannot be listed.
        owner_.Loop(path_, path_.substr(0, frames_[same->second].pathEnd));
        sub = {};
    }
    Enter(std::move(sub));
    return Event::Entered;
}

std::shared_ptr<const platform::KeptListing> HeldPath::TakeKept() {
    Frame& top = frames_.back();
    if (top.kept) keptEntries_ -= top.kept->entries.size();
    return std::move(top.kept);
}

void HeldPath::Leave() {
    const Frame& top = frames_.back();
    if (top.kept) keptEntries_ -= top.kept->entries.size();
    subfolders_.resize(top.firstSub);
    if (top.onPath) onPath_.erase({top.folder.device, top.folder.inode});
    frames_.pop_back();
    if (!frames_.empty()) path_.resize(frames_.back().pathEnd);
}

// Opens a folder with `open`. When the process is out of descriptors, the
// walk lets go of every folder it can open again and tries once more.
template <typename Open> platform::HeldFolder HeldPath::OpenFolder(Open open) {
    platform::HeldFolder folder = open();
    if (folder.valid() || !OutOfDescriptors(folder.error)) return folder;
    qCDebug(lcBuscador) << "walk: out of descriptors, letting go of the folders it holds";
    owner_.LetGo();
    LetGoOfPath();
    return open();
}

void HeldPath::LetGoOfPath() {
    if (frames_.empty()) return;
    const std::size_t inHand = frames_.size() - 1;
    for (std::size_t i = firstHeld_; i < inHand; ++i)
        frames_[i].folder.fd.reset();
    firstHeld_ = std::max(firstHeld_, inHand);
}

void HeldPath::ListSubfolders(Frame& frame) {
    if (!recursive_) return;
    // Read whole before any of them is entered, so no listing stays open
    // while deeper ones run; kept for the folder's files.
    if (frame.folder.valid()) frame.ahead = owner_.ListedAhead(path_, frame.folder);
    std::shared_ptr<platform::KeptListing> own;
    if (!frame.ahead && frame.folder.valid() && keptEntries_ < kKeptOnPath)
        own = std::make_shared<platform::KeptListing>();
    platform::EntryRecord rec;
    bool found = frame.ahead ? platform::StartListingOf(*frame.ahead, path_, "*.*",
                                                        platform::kListEverything, rec)
                             : platform::StartListingOf(frame.folder.fd.get(), false, path_, "*.*",
                                                        platform::kListEverything, rec);
    while (found) {
        if (own) {
            if (own->entries.size() < kKeptEntries) {
                own->entries.push_back({rec.name, rec.attr, rec.kind});
            } else {
                own.reset();
            }
        }
        // Links to folders are never followed: that bounds link loops and
        // keeps a tree from being listed twice.
        if (!platform::IsDotOrEmpty(rec.name) && (rec.attr & platform::kAttrFolder) &&
            !(rec.attr & platform::kAttrLink))
            subfolders_.push_back(rec.name);
        found = platform::NextEntry(rec);
    }
    platform::EndListing(rec);
    frame.endSub = subfolders_.size();
    frame.lastSeen = std::move(rec.name);
    if (frame.ahead) {
        frame.kept = frame.ahead;
    } else if (own) {
        frame.kept = std::move(own);
    }
    if (frame.kept) keptEntries_ += frame.kept->entries.size();
    if (frame.folder.valid() && frame.endSub > frame.firstSub)
        owner_.WillEnter(path_, frame.folder, &subfolders_[frame.firstSub],
                         frame.endSub - frame.firstSub);
}

void HeldPath::HoldFewerFolders() {
    // The farthest folders go first; the start folder is always kept.
    while (frames_.size() > firstHeld_ + held_) {
        frames_[firstHeld_].folder.fd.reset();
        ++firstHeld_;
    }
}

void HeldPath::Reopen(std::size_t index) {
    Frame& frame = frames_[index];
    if (frame.folder.valid() || frame.lost) return;
    const platform::HeldFolder& below = frames_[index + 1].folder;
    if (below.valid()) {
        platform::HeldFolder up =
            OpenFolder([&] { return platform::OpenParentFolder(below.fd.get()); });
        if (up.valid() && up.SameFolderAs(frame.folder)) frame.folder.fd = std::move(up.fd);
    }
    // The folder below was moved elsewhere, or is gone: come down from the
    // start folder again, by name.
    if (!frame.folder.valid()) ReopenFromStart(index);
    // Closed by HoldFewerFolders, so never the start folder; the folders
    // between it and the start stay closed.
    firstHeld_ = index;
}

void HeldPath::ReopenFromStart(std::size_t index) {
    platform::UniqueFd step;
    int at = frames_[0].folder.fd.get();
    for (std::size_t i = 1; i <= index; ++i) {
        platform::HeldFolder sub =
            OpenFolder([&] { return platform::OpenSubfolder(at, NameOf(i).c_str()); });
        if (!sub.valid() || !sub.SameFolderAs(frames_[i].folder)) {
            // Replaced under the walk: that branch ends here, quietly. One
            // that is there but cannot be opened says why.
            if (!sub.valid() && WorthTelling(sub.error))
                owner_.NotOpened(path_.substr(0, frames_[i].pathEnd), sub.error);
            for (std::size_t j = i; j <= index; ++j)
                frames_[j].lost = true;
            return;
        }
        if (i == index) {
            frames_[i].folder.fd = std::move(sub.fd);
            return;
        }
        step = std::move(sub.fd);
        at = step.get();
    }
}
