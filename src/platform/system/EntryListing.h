#pragma once

#include "platform/system/UniqueFd.h"
#include "platform/text/Wildcard.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Attribute bits of a listed entry. Linux has no hidden or system bits: a name
// that begins with "." counts as hidden, and nothing is ever a system file.
inline constexpr int kAttrHidden = 0x02;
inline constexpr int kAttrSystem = 0x04;
inline constexpr int kAttrVolume = 0x08;
inline constexpr int kAttrFolder = 0x10;
// The entry is a symbolic link; with kAttrFolder it links to a folder, which
// the walk must not descend through (that bounds link loops).
inline constexpr int kAttrLink = 0x400;

// Attribute masks given to a listing; bits beyond kExcludableAttrs are
// ignored.
inline constexpr int kListEverything = 0x3F; // nothing excluded
inline constexpr int kListFiles = 0x2F;      // everything but folders
// Only these bits can exclude an entry: hidden, system, folder.
inline constexpr int kExcludableAttrs = 0x16;

// "." and ".." (and an empty name) are listed like any entry; a walk neither
// enters them nor takes them for files.
inline bool IsDotOrEmpty(std::string_view name) {
    return name.empty() || name == "." || name == "..";
}

// What the listing saw an entry as (links resolved). Reading its size does
// not trust this: the entry may have been replaced since.
enum class EntryKind : std::uint8_t {
    Regular, // a regular file, or a link to one
    Folder,  // a folder, or a link to one
    Special, // FIFO, socket or device node (never opened)
    Missing, // a dangling link, or an entry gone since it was listed
};

// The entries of one folder, read straight from the kernel into a buffer of
// its own: no C library stream, which would ask the kernel about the
// descriptor twice more each time a folder is listed. Every listing of a
// folder in the program reads it through this. Entries come in the kernel's
// order, "." and ".." among them; a read error ends the listing as its end
// does.
class FolderListing {
public:
    struct Entry {
        const char* name;
        unsigned char type; // DT_REG, DT_DIR, ... or DT_UNKNOWN
    };

    FolderListing() = default;
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;
    FolderListing(FolderListing&&) noexcept = default;
    FolderListing& operator=(FolderListing&&) noexcept = default;

    // Lists the open folder `folder`, which stays open when the listing
    // ends; `rewind` goes back to the first entry of a descriptor listed
    // before. False for an invalid descriptor, or when it cannot rewind.
    bool Open(int folder, bool rewind);
    // Opens the folder at `path` (links followed) and lists it; the
    // descriptor is closed with the listing. False when it cannot be opened.
    bool OpenPath(const std::string& path);
    // The next entry; false at the end or on a read error. `entry.name`
    // lasts until the next call.
    bool Next(Entry& entry);
    void reset();
    bool valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

private:
    // Enough for a few hundred entries a call; a huge folder takes many.
    static constexpr std::size_t kBufferBytes = std::size_t{32} * 1024;

    bool Start(UniqueFd owned, int fd, bool rewind);

    UniqueFd owned_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0;  // the next entry in the buffer
    std::size_t end_ = 0; // bytes the last read gave
};

// An entry kept past its listing: its name's bytes and its listed type.
struct ListedEntry {
    std::string name;
    unsigned char type; // as FolderListing::Entry's
};

// What an entry is, as far as the listing sees it: links count as what they
// lead to.
struct EntryNature {
    EntryKind kind = EntryKind::Missing;
    bool link = false; // the entry itself is a symbolic link
};

// Whether an entry listed as `type` must be asked about: a link (it counts
// as what it leads to) or an entry whose file system gave no type.
bool KindNeedsAsking(unsigned char type);
// What the entry `name` of the open folder `folder`, listed as `type`, is.
// A link or an entry of unknown type is asked of the file system (fstatat),
// so this may wait for it; a dangling link, or an entry gone since it was
// listed, is Missing. Every other type is taken from the listing.
EntryNature NatureOf(int folder, const char* name, unsigned char type);

// A folder's entries read whole and kept, each classified as a listing of
// the folder classifies it, so the folder is listed once for its subfolders
// and its files alike, and may be listed ahead of the walk.
struct KeptEntry {
    std::string name;
    int attr = 0;
    EntryKind kind = EntryKind::Missing;
};
struct KeptListing {
    dev_t device = 0; // which folder was listed
    ino_t inode = 0;
    std::vector<KeptEntry> entries; // in the kernel's order, "." and ".." among them
};

// Whether a listing with `mask` and `attrMask` (as StartListingOf's) passes
// the kept entry `e`.
bool KeptEntryPasses(const KeptEntry& e, const Wildcard& mask, int attrMask);

// Reads the open folder `folder` whole into `kept` (its device and inode
// are the caller's to set). False when `stop` was raised first: the listing
// then ends at its next entry, and `kept` holds only part of the folder.
bool KeepListing(int folder, const std::atomic<bool>& stop, KeptListing& kept);

// One listing in progress and its current entry.
struct EntryRecord {
    std::string name; // bytes of the current entry's name
    int attr = 0;
    EntryKind kind = EntryKind::Missing;

    FolderListing listing; // the open folder; closed by EndListing or on destruction
    // A kept listing read instead, and its next entry.
    const KeptListing* kept = nullptr;
    std::size_t keptAt = 0;
    int excluded = 0; // attribute bits that drop an entry
    Wildcard mask;

    int FolderFd() const { return listing.Fd(); }
};

// Starts the listing of `folder`, already open (see HeldFolder.h) and kept
// open by the caller (it stays open when the listing ends), and fills `rec`
// with its first entry whose name matches `mask` and that carries none of
// the hidden, system or folder bits missing from `attrMask`. "." and ".."
// are listed like any entry. `again`: the descriptor was listed before, so
// the listing goes back to its first entry. Returns false when there is no
// such entry or the folder cannot be listed (an invalid `folder` included);
// the record's name is then left as it was. `shownPath` is the folder's path
// as the walk shows it, for the hook.
bool StartListingOf(int folder, bool again, const std::string& shownPath, std::string_view mask,
                    int attrMask, EntryRecord& rec);
// The same, over a kept listing: the same entries pass, with the same
// attributes, the hook is called alike, and the listing ends at its next
// entry once the calling thread's abort flag is raised. `kept` must outlive
// the listing.
bool StartListingOf(const KeptListing& kept, const std::string& shownPath, std::string_view mask,
                    int attrMask, EntryRecord& rec);
// Moves to the next entry that passes the same test; false at the end, with
// the name of the last entry kept.
bool NextEntry(EntryRecord& rec);
// Closes the listing; harmless when none is open.
void EndListing(EntryRecord& rec);

// A flag that, once raised, ends every listing of the calling thread at its
// next entry: lets a closing program stop a walk inside a huge folder.
void SetListingAbortFlag(const std::atomic<bool>* flag);

// Test hook: called on the listing thread at every StartListingOf, before the
// folder is listed. Set it only while no listing runs.
using ListingHook = std::function<void(const std::string& folder, int attrMask)>;
void SetListingHook(ListingHook hook);

} // namespace platform
