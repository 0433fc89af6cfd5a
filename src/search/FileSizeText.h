#pragma once

#include <string>

// The size of the file `name` in the open folder `folder` as plain decimal
// digits, the digits of 4294967295 when it cannot be read: the size text
// the design names. Sizes are read in full, so a file of 4 GiB or more gives
// digits that no size value accepts. The walk takes the same decision
// without the text in between (platform::ShownFileSize of
// platform::ReadableFileSizeAt); the tests hold the two equal on real files.
std::string FileSizeText(int folder, const char* name);
