#pragma once

#include "platform/system/UniqueFd.h"

#include <sys/types.h>

#include <string>

namespace platform {

// A folder held open by a walk, and which folder it is: a walk goes from
// folder to folder through descriptors, so no path ever grows too long for
// a system call, and it can tell when a folder it comes back to has been
// replaced.
struct HeldFolder {
    UniqueFd fd; // readable, so it can be listed; invalid when it could not be opened
    dev_t device = 0;
    ino_t inode = 0;
    // Why it could not be opened (an errno value); 0 when it was, or when
    // it was left alone on purpose (a kernel pseudo file system).
    int error = 0;

    bool valid() const { return fd.valid(); }
    bool SameFolderAs(const HeldFolder& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The folder at `path`, links followed as any program follows them, however
// long the path is. A folder on a kernel pseudo file system comes back
// invalid: walks treat those as empty.
HeldFolder OpenFolderPath(const std::string& path);
// The folder `name` in the open folder `parent`: never through a link, never
// anything but a folder (so nothing else is ever opened), never on a kernel
// pseudo file system.
HeldFolder OpenSubfolder(int parent, const char* name);
// The folder that now holds the open folder `child`, through "..".
HeldFolder OpenParentFolder(int child);
// Whether the open folder `folder` is still in some folder: false once it
// has been removed (or when the file system cannot say).
bool FolderStillThere(int folder);

// Opens, for the *at calls, the folder holding the last component of `path`
// (following links on the way, as the system does) and puts that component
// in `leaf`. A path too long for one system call is walked one component at
// a time. Returns 0, or the errno of the failure.
int OpenContainingFolder(const std::string& path, UniqueFd& folder, std::string& leaf);

} // namespace platform
