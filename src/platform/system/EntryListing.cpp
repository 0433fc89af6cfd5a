/*
 * Reads folders with getdents64 into a reused buffer and hands out, one at a time in an
 * EntryRecord, the entries that pass a name mask and an attribute filter. StartListingOf sets the
 * filter and finds the first match, either in an open folder or in a listing that KeepListing
 * stored earlier; NextEntry carries on from there. Both sources meet in Advance, which takes the
 * kept listing when there is one. A thread-local abort flag can end a scan early, and a
 * process-wide hook, when set, is called at each start.
 */
#include "platform/system/EntryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Null means the thread's scans cannot be aborted. Only the pointer is kept, so the flag must
// outlive its use here.
thread_local const std::atomic<bool>* tAbort = nullptr;

// Raised with release order after gHook is written, so a thread that reads true with acquire order
// also sees the complete hook.
std::atomic<bool> gHookSet{false};
ListingHook gHook;

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::Special;
}

// Works out the attributes and kind of the entry `d`.
void Classify(int folderFd, const FolderListing::Entry& d, int& attrOut, EntryKind& kindOut) {
    int attr = (d.name[0] == '.') ? kAttrHidden : 0;
    const EntryNature nature = NatureOf(folderFd, d.name, d.type);
    // A link counts as what it points to, but is marked so the walk never
    // descends through it.
    if (nature.link) attr |= kAttrLink;
    // A link to a folder carries both the link and the folder bit.
    if (nature.kind == EntryKind::Folder) attr |= kAttrFolder;
    attrOut = attr;
    kindOut = nature.kind;
}

// Applies the same tests as the loop in Advance, but to attributes already worked out; the two
// must agree, or a kept listing would give other entries than a live one.
bool Passes(const KeptEntry& e, const Wildcard& mask, bool matchAll, int excluded) {
    const std::string_view name(e.name);
    if ((excluded & kAttrHidden) && name[0] == '.') return false;
    if (!matchAll && !mask.Matches(name)) return false;
    return !(e.attr & excluded);
}

// The next entry of a kept listing that passes the record's test.
bool AdvanceKept(EntryRecord& rec) {
    const bool matchAll = rec.mask.MatchesEverything();
    const std::vector<KeptEntry>& entries = rec.kept->entries;
    while (rec.keptAt < entries.size()) {
        if (tAbort && tAbort->load(std::memory_order_relaxed)) return false;
        // Stepping on before the test means a skipped or returned entry is not seen again by the
        // next call.
        const KeptEntry& e = entries[rec.keptAt++];
        if (!Passes(e, rec.mask, matchAll, rec.excluded)) continue;
        rec.name.assign(e.name);
        rec.attr = e.attr;
        rec.kind = e.kind;
        return true;
    }
    return false;
}

// False stands alike for the end of the folder, a read error and a raised abort flag.
bool Advance(EntryRecord& rec) {
    if (rec.kept) return AdvanceKept(rec);
    if (!rec.listing.valid()) return false;
    const int fd = rec.listing.Fd();
    // The cheap test first: a name that cannot match costs no system call.
    const bool matchAll = rec.mask.MatchesEverything();
    FolderListing::Entry d{};
    while (true) {
        if (tAbort && tAbort->load(std::memory_order_relaxed)) return false;
        if (!rec.listing.Next(d)) return false;
        const std::string_view name(d.name);
        if ((rec.excluded & kAttrHidden) && name[0] == '.') continue;
        if (!matchAll && !rec.mask.Matches(name)) continue;
        int attr = 0;
        EntryKind kind = EntryKind::Missing;
        Classify(fd, d, attr, kind);
        if (attr & rec.excluded) continue;
        // Copied, because d.name points into the listing's buffer, which the next read overwrites.
        rec.name.assign(name);
        rec.attr = attr;
        rec.kind = kind;
        return true;
    }
}

bool Begin(int folder, bool rewind, const std::string& shownPath, std::string_view mask,
           int attrMask, EntryRecord& rec) {
    if (gHookSet.load(std::memory_order_acquire)) gHook(shownPath, attrMask);
    EndListing(rec);
    rec.mask = Wildcard(mask);
    // The system bit never occurs here, so it cannot exclude anything.
    rec.excluded = ~attrMask & kExcludableAttrs;
    if (!rec.listing.Open(folder, rewind)) return false;
    if (Advance(rec)) return true;
    EndListing(rec);
    return false;
}

} // namespace

bool KindNeedsAsking(unsigned char type) {
    return type == DT_LNK || type == DT_UNKNOWN;
}

EntryNature NatureOf(int folder, const char* name, unsigned char type) {
    EntryNature nature;
    switch (type) {
    case DT_REG:
        nature.kind = EntryKind::Regular;
        return nature;
    case DT_DIR:
        nature.kind = EntryKind::Folder;
        return nature;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
        nature.kind = EntryKind::Special;
        return nature;
    case DT_LNK:
        nature.link = true;
        break;
    default: { // DT_UNKNOWN: the file system does not say; ask it.
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return nature;
        if (!S_ISLNK(st.st_mode)) {
            nature.kind = KindOfMode(st.st_mode);
            return nature;
        }
        nature.link = true;
        break;
    }
    }
    // A link: what it leads to.
    struct stat st {};
    // Flags of 0 make fstatat follow the link. A dangling one becomes Missing but keeps its link
    // mark, so it can still be listed.
    nature.kind =
        ::fstatat(folder, name, &st, 0) == 0 ? KindOfMode(st.st_mode) : EntryKind::Missing;
    return nature;
}

bool FolderListing::Open(int folder, bool rewind) {
    // The empty UniqueFd leaves ownership with the caller, who must keep the folder open while the
    // listing runs.
    return Start(UniqueFd(), folder, rewind);
}

bool FolderListing::OpenPath(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Read before the move, which hands the descriptor over.
    const int raw = fd.get();
    return Start(std::move(fd), raw, false);
}

bool FolderListing::Start(UniqueFd owned, int fd, bool rewind) {
    reset();
    if (fd < 0) return false;
    // The read position belongs to the open descriptor, so one that was read to its end would
    // yield nothing more without this.
    if (rewind && ::lseek(fd, 0, SEEK_SET) != 0) return false;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferBytes);
    owned_ = std::move(owned);
    fd_ = fd;
    return true;
}

bool FolderListing::Next(Entry& entry) {
    if (fd_ < 0) return false;
    if (at_ >= end_) {
        const ssize_t got = ::getdents64(fd_, buffer_.get(), kBufferBytes);
        if (got <= 0) return false;
        at_ = 0;
        end_ = static_cast<std::size_t>(got);
    }
    // The kernel's record: inode, offset, record length, type, then the
    // name with its NUL. The fields are read by offset, as the kernel lays
    // them out, so no cast assumes an alignment.
    const char* record = buffer_.get() + at_;
    // If a read returns 56 bytes holding records of 24 and 32, at_ goes 0, 24, 56, and the next
    // call finds at_ equal to end_ and reads again.
    unsigned short length = 0;
    std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
    entry.type = static_cast<unsigned char>(record[offsetof(dirent64, d_type)]);
    entry.name = record + offsetof(dirent64, d_name);
    at_ += length;
    return true;
}

void FolderListing::reset() {
    owned_.reset();
    fd_ = -1;
    at_ = end_ = 0;
}

bool StartListingOf(int folder, bool again, const std::string& shownPath, std::string_view mask,
                    int attrMask, EntryRecord& rec) {
    return Begin(folder, again, shownPath, mask, attrMask, rec);
}

bool KeptEntryPasses(const KeptEntry& e, const Wildcard& mask, int attrMask) {
    return Passes(e, mask, mask.MatchesEverything(), ~attrMask & kExcludableAttrs);
}

// Stores every entry unfiltered, so different masks can be applied later. False means only that
// `stop` was raised, with the entries so far left in `kept`; a folder that cannot be opened gives
// true and an empty listing.
bool KeepListing(int folder, const std::atomic<bool>& stop, KeptListing& kept) {
    kept.entries.clear();
    FolderListing listing;
    if (!listing.Open(folder, false)) return true;
    FolderListing::Entry d{};
    while (true) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (!listing.Next(d)) return true;
        KeptEntry& e = kept.entries.emplace_back();
        e.name.assign(d.name);
        Classify(folder, d, e.attr, e.kind);
    }
}

bool StartListingOf(const KeptListing& kept, const std::string& shownPath, std::string_view mask,
                    int attrMask, EntryRecord& rec) {
    if (gHookSet.load(std::memory_order_acquire)) gHook(shownPath, attrMask);
    EndListing(rec);
    rec.mask = Wildcard(mask);
    rec.excluded = ~attrMask & kExcludableAttrs;
    // Set after EndListing, which clears it. The record only points at `kept`, so that must stay
    // alive and unchanged until the listing ends.
    rec.kept = &kept;
    rec.keptAt = 0;
    if (Advance(rec)) return true;
    EndListing(rec);
    return false;
}

bool NextEntry(EntryRecord& rec) {
    return Advance(rec);
}

void EndListing(EntryRecord& rec) {
    rec.listing.reset();
    // Advance looks at this pointer first, so a leftover one would win over a folder opened later
    // in the same record.
    rec.kept = nullptr;
}

void SetListingAbortFlag(const std::atomic<bool>* flag) {
    tAbort = flag;
}

void SetListingHook(ListingHook hook) {
    // Lowered while gHook is replaced, and raised again only when the new hook is not empty, so an
    // empty one is not called.
    gHookSet.store(false, std::memory_order_release);
    gHook = std::move(hook);
    gHookSet.store(static_cast<bool>(gHook), std::memory_order_release);
}

} // namespace platform
