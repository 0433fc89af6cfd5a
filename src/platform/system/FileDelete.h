#pragma once

#include <QString>

#include <string>

namespace platform {

// Deletes the file at `path` for good (no desktop trash), however long the
// path is. Returns 0, or the errno of the failure. A link is deleted, never
// what it points at.
int DeleteFile(const std::string& path);

// True when a failed deletion says there is no such file any more.
bool FileIsGone(int error);

// The system's reason for an errno, in the user's language.
QString SystemErrorText(int error);

} // namespace platform
