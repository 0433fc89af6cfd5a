#include "platform/system/MountInfo.h"

#include "platform/system/Logging.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace platform {

namespace {

// The fields before the optional ones: id, parent, major:minor, root, mount
// point, options. The "-" that ends the optional fields comes after them.
constexpr std::size_t kFirstOptional = 6;
// After the "-": type and source (the super block options are not used).
constexpr std::ptrdiff_t kNeededAfterDash = 3;

constexpr std::size_t kDeviceField = 2;
constexpr std::size_t kRootField = 3;
constexpr std::size_t kMountPointField = 4;

constexpr std::size_t kEscapeLength = 4; // "\ooo"

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// Fields are separated by single blanks; blanks inside a field are escaped.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start <= line.size();) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A field with every "\ooo" (first digit 0 to 3) turned back into its byte;
// anything else, a lone backslash included, is kept as it stands.
std::string UnescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stays below 4 so the value fits in a byte.
        if (field[i] == '\\' && i + kEscapeLength <= field.size() && field[i + 1] <= '3' &&
            IsOctal(field[i + 1]) && IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += kEscapeLength - 1;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

} // namespace

std::optional<MountInfoLine> ParseMountInfoLine(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line);
    const auto optional =
        fields.begin() + static_cast<std::ptrdiff_t>(std::min(kFirstOptional, fields.size()));
    const auto dash = std::find(optional, fields.end(), std::string_view("-"));
    if (dash == fields.end() || fields.end() - dash < kNeededAfterDash) return std::nullopt;
    return MountInfoLine{std::string(fields[kDeviceField]), UnescapeMountField(fields[kRootField]),
                         UnescapeMountField(fields[kMountPointField]), UnescapeMountField(dash[1]),
                         UnescapeMountField(dash[2])};
}

std::optional<dev_t> ParseDeviceNumber(const std::string& majorMinor) {
    unsigned maj = 0;
    unsigned min = 0;
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &maj, &min) != 2) return std::nullopt;
    return makedev(maj, min);
}

std::vector<MountInfoLine> ReadMountInfo(const std::string& path) {
    std::vector<MountInfoLine> lines;
    std::ifstream in(path);
    if (!in) {
        const int error = errno;
        // Without it no drive but "/" is listed and kernel file systems are
        // walked like any other: worth saying, once.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            qCWarning(lcBuscador, "cannot read %s: %s", path.c_str(),
                      qUtf8Printable(qt_error_string(error)));
        return lines;
    }
    std::string text;
    while (std::getline(in, text))
        if (auto line = ParseMountInfoLine(text)) lines.push_back(std::move(*line));
    return lines;
}

} // namespace platform
