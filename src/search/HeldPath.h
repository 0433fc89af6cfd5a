#pragma once

#include "search/AheadListing.h"

#include "platform/system/EntryListing.h"
#include "platform/system/FolderReach.h"
#include "platform/system/HeldFolder.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The walk's way through a folder tree: each folder's subfolders first, each
// with its whole tree, in listing order, then the folder itself is done. It
// goes from folder to folder through open descriptors, so the depth is
// bounded by memory alone, never by the length of a path, and it holds at
// most `held` folders on its path open besides the start folder; one further
// up is opened again, through "..", when the walk comes back to it (by name
// from the start folder when it was moved away meanwhile). Links to folders
// are never followed, and a folder already on the path (by device and
// inode) is never entered.
//
// It tells what happened step by step (Next()); what the walk does in a
// folder whose subfolders are done is the walk's.
class HeldPath {
public:
    // Each folder's listing is kept from its subfolders to its files, so it
    // is read once; one of more entries than this is listed again for its
    // files instead (a few megabytes of names at most), and so is any once
    // the listings kept on the path hold kKeptOnPath entries in all: a deep
    // path of huge folders holds no more.
    static constexpr std::size_t kKeptEntries = std::size_t{1} << 16;
    static constexpr std::size_t kKeptOnPath = std::size_t{1} << 20;

    // What the path asks of the walk that owns it.
    class Owner {
    public:
        // Whether the next subfolder is entered: not once the run is stopped.
        virtual bool MayEnter() = 0;
        // The process is out of descriptors: the walk lets go of every
        // folder it holds beyond the path (the path's own go next).
        virtual void LetGo() = 0;
        // `folder` (ending in "/") could not be opened, for `error`.
        virtual void NotOpened(const std::string& folder, int error) = 0;
        // `folder` was not entered: it is `sameAs`, already on the path.
        virtual void Loop(const std::string& folder, const std::string& sameAs) = 0;
        // The start folder was opened (`start` is invalid when it could
        // not be): the walk now knows what it walks on.
        virtual void Started(const platform::HeldFolder& /*start*/) {}
        // The whole listing of the folder just entered at `path` (ending in
        // "/"), read ahead of the walk; null: the path lists it itself.
        virtual std::shared_ptr<AheadListing> ListedAhead(const std::string& /*path*/,
                                                          const platform::HeldFolder& /*folder*/) {
            return nullptr;
        }
        // The folder just entered at `path` has the subfolders
        // `names[0, count)`, entered next in that order.
        virtual void WillEnter(const std::string& /*path*/, const platform::HeldFolder& /*folder*/,
                               const std::string* /*names*/, std::size_t /*count*/) {}

    protected:
        ~Owner() = default;
    };

    enum class Event : std::uint8_t {
        // A folder was entered (the start folder first) and its subfolders
        // listed: Path() and Folder() are it; Folder() is invalid when it
        // could not be opened or is a loop.
        Entered,
        // A subfolder was passed over, as Owner::MayEnter() said no.
        NotEntered,
        // The subfolders of the folder in hand are done: its own files are
        // next, through Folder(), which the walk may take the descriptor of.
        // The folder above it is open again by now. The next call leaves it.
        SubfoldersDone,
        // The start folder is done: nothing more comes.
        End,
    };

    // `start` is a folder's path, with or without its trailing "/"; without
    // `recursive` only the start folder is entered.
    HeldPath(std::string start, bool recursive, std::size_t held, Owner& owner);

    Event Next();

    // The folder in hand, ending in "/".
    const std::string& Path() const { return path_; }
    platform::HeldFolder& Folder() { return frames_.back().folder; }
    // The last entry the folder in hand's subfolder listing saw.
    std::string TakeLastSeen() { return std::move(frames_.back().lastSeen); }
    // The folder in hand's whole listing, for its files: read ahead, or kept
    // as the path listed it; null when it was too large to keep.
    std::shared_ptr<const platform::KeptListing> TakeKept();
    // The folder in hand had subfolders, walked since it was listed.
    bool WalkedSubfolders() const { return frames_.back().endSub > frames_.back().firstSub; }
    // The same listing when it was read ahead, with its files' sizes; null
    // when the path listed it itself.
    std::shared_ptr<AheadListing> TakeListedAhead() { return std::move(frames_.back().ahead); }
    // The start folder as it was opened, and the length of its path.
    const platform::FolderKey& StartKey() const { return start_; }
    std::uint32_t StartLength() const { return startLength_; }
    // Folders on the path, the one in hand included.
    std::size_t Depth() const { return frames_.size(); }

    // Closes every folder on the path between the start folder and the one
    // in hand; each is opened again as the walk comes back to it.
    void LetGoOfPath();

private:
    // One folder on the walk's path.
    struct Frame {
        platform::HeldFolder folder; // closed while far above the walk, or lost
        std::size_t pathEnd = 0;     // path_.size() with this folder's "/"
        std::size_t firstSub = 0;    // its subfolders are subfolders_[firstSub, endSub)
        std::size_t endSub = 0;
        std::size_t next = 0;                // the next of them to enter
        std::string lastSeen;                // the last entry its subfolder listing saw
        std::shared_ptr<AheadListing> ahead; // its listing read ahead, if it was
        std::shared_ptr<const platform::KeptListing> kept; // its listing, if kept
        bool lost = false;   // replaced under the walk: nothing more is done in it
        bool onPath = false; // its identity is in onPath_
    };
    // Which folder a held folder is, as a key.
    struct FolderId {
        dev_t device;
        ino_t inode;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        std::size_t operator()(const FolderId& id) const;
    };

    void Begin();
    void Enter(platform::HeldFolder folder);
    Event EnterNext(Frame& top);
    void Leave();
    template <typename Open> platform::HeldFolder OpenFolder(Open open);
    void ListSubfolders(Frame& frame);
    void HoldFewerFolders();
    void Reopen(std::size_t index);
    void ReopenFromStart(std::size_t index);
    const std::string& NameOf(std::size_t index) const {
        return subfolders_[frames_[index - 1].next - 1];
    }

    Owner& owner_;
    const bool recursive_;
    const std::size_t held_;
    bool begun_ = false;
    bool leaving_ = false; // the folder in hand is done: left at the next step

    std::string path_; // the folder in hand, ending in "/"
    platform::FolderKey start_;
    std::uint32_t startLength_ = 0;
    std::vector<Frame> frames_;
    std::vector<std::string> subfolders_; // of every folder on the path, in listing order
    std::size_t firstHeld_ = 1;           // frames [1, firstHeld_) are closed
    std::size_t keptEntries_ = 0;         // in the listings the frames keep
    // The folders on the path, open or closed, and their frames: a folder
    // already on it is never entered again.
    std::unordered_map<FolderId, std::size_t, FolderIdHash> onPath_;
};
