#pragma once

#include <QString>

namespace platform {

// True when a failed deletion says there is no such file any more (a
// delete is an unlinkat in the file's folder; see results' FileActions).
bool FileIsGone(int error);

// The system's reason for an errno, in the user's language.
QString SystemErrorText(int error);

} // namespace platform
