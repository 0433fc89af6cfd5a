#include "platform/system/EntryListing.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

thread_local const std::atomic<bool>* tAbort = nullptr;

std::atomic<bool> gHookSet{false};
ListingHook gHook;

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::Special;
}

// Works out the attributes and kind of the entry `d`.
void Classify(int folderFd, const dirent* d, int& attrOut, EntryKind& kindOut) {
    int attr = (d->d_name[0] == '.') ? kAttrHidden : 0;
    EntryKind kind;
    switch (d->d_type) {
    case DT_REG:
        kind = EntryKind::Regular;
        break;
    case DT_DIR:
        kind = EntryKind::Folder;
        break;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        kind = EntryKind::Special;
        break;
    case DT_LNK: {
        // A link counts as what it points to, but is marked so the walk
        // never descends through it.
        attr |= kAttrLink;
        struct stat st {};
        kind = ::fstatat(folderFd, d->d_name, &st, 0) == 0 ? KindOfMode(st.st_mode)
                                                           : EntryKind::Missing;
        break;
    }
    default: { // DT_UNKNOWN: the file system does not say; ask it.
        struct stat st {};
        if (::fstatat(folderFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            kind = EntryKind::Missing;
        } else if (S_ISLNK(st.st_mode)) {
            attr |= kAttrLink;
            kind = ::fstatat(folderFd, d->d_name, &st, 0) == 0 ? KindOfMode(st.st_mode)
                                                               : EntryKind::Missing;
        } else {
            kind = KindOfMode(st.st_mode);
        }
        break;
    }
    }
    if (kind == EntryKind::Folder) attr |= kAttrFolder;
    attrOut = attr;
    kindOut = kind;
}

bool Advance(EntryRecord& rec) {
    DIR* dir = rec.Listing.get();
    if (!dir) return false;
    const int fd = ::dirfd(dir);
    // The cheap test first: a name that cannot match costs no system call.
    const bool matchAll = rec.Mask.matchesEverything();
    while (true) {
        if (tAbort && tAbort->load(std::memory_order_relaxed)) return false;
        const dirent* d = ::readdir(dir);
        if (!d) return false;
        const std::string_view name(d->d_name);
        if ((rec.Excluded & kAttrHidden) && name[0] == '.') continue;
        if (!matchAll && !rec.Mask.Matches(name)) continue;
        int attr = 0;
        EntryKind kind = EntryKind::Missing;
        Classify(fd, d, attr, kind);
        if (attr & rec.Excluded) continue;
        rec.Name.assign(name);
        rec.Attr = attr;
        rec.Kind = kind;
        return true;
    }
}

} // namespace

bool StartListing(UniqueFd folder, const std::string& shownPath, std::string_view mask,
                  int attrMask, EntryRecord& rec) {
    if (gHookSet.load(std::memory_order_acquire)) gHook(shownPath, attrMask);
    EndListing(rec);
    rec.Mask = Wildcard(mask);
    // The system bit never occurs here, so it cannot exclude anything.
    rec.Excluded = ~attrMask & kExcludableAttrs;
    if (!folder.valid()) return false;
    DIR* dir = ::fdopendir(folder.get());
    if (!dir) return false;
    folder.release(); // now owned by the stream
    rec.Listing.reset(dir);
    if (Advance(rec)) return true;
    EndListing(rec);
    return false;
}

bool NextEntry(EntryRecord& rec) {
    return Advance(rec);
}

void EndListing(EntryRecord& rec) {
    rec.Listing.reset();
}

void SetListingAbortFlag(const std::atomic<bool>* flag) {
    tAbort = flag;
}

void SetListingHook(ListingHook hook) {
    gHookSet.store(false, std::memory_order_release);
    gHook = std::move(hook);
    gHookSet.store(static_cast<bool>(gHook), std::memory_order_release);
}

} // namespace platform
