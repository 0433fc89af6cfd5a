#pragma once

#include <QString>

#include <string>

namespace platform {

// The file's disk has no trash the desktop can use (a file system GIO
// does not put a trash on, or one where no trash folder can be made).
inline constexpr int kNoTrash = -3;

// Moves the file at `path` (the file system's bytes) into the desktop's
// trash (the freedesktop.org one, through GIO): the file with its
// ".trashinfo", so a file manager can put it back. A link goes, never what
// it points at. Returns 0; ENOENT when no file is there; kNoTrash; else an
// errno value (EIO when GIO gives none), with `reason` set to GIO's message.
// May wait as long as the file system does: never call it on the window's
// thread.
int TrashFile(const std::string& path, QString& reason);

} // namespace platform
