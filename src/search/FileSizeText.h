#pragma once

#include "platform/system/EntryListing.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The size of the entry in hand of a listing as plain decimal digits; the
// digits of 4294967295 when the file cannot be read. Sizes are read in full,
// so a file of 4 GiB or more gives digits that no size value accepts.
std::string FileSizeText(const platform::EntryRecord& entry);
// The same text for a size already read (platform::ReadableFileSizeAt), -1 for
// a file that could not be read.
std::string FileSizeDigits(std::int64_t size);

// The integer reading of a size text or threshold text; empty when the text
// is not a signed 32-bit integer.
std::optional<std::int32_t> SizeValue(const std::string& sizeText);

// A size value as the size column shows it: grouped digits and " Bytes".
QString SizeCellText(std::int32_t value);
// The same text appended to `out` as UTF-8.
void AppendSizeCellText(std::string& out, std::int32_t value);
