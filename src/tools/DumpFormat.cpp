#include "tools/DumpFormat.h"

#include "platform/text/Utf8.h"
#include "platform/text/SizeText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Tab, newline and backslash escaped; bytes that are not UTF-8 as \xHH.
void PutEscaped(std::string_view bytes, std::string& out) {
    // Most names need no escaping at all: copy them in one go.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != '\t' && c != '\n' && c != '\\';
        })) {
        out.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        const std::size_t length = platform::Utf8SequenceLength(bytes, i);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (length == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        ++i;
    }
}

} // namespace

void AppendRowLine(std::string& out, std::string_view name, std::string_view folder,
                   std::optional<std::int32_t> size) {
    PutEscaped(name, out);
    out += '\t';
    PutEscaped(folder, out);
    if (size) {
        out += '\t';
        platform::AppendSizeCellText(out, *size);
    }
    out += '\n';
}

void AppendProblemLine(std::string& out, const WalkProblem& problem) {
    switch (problem.kind) {
    case WalkProblem::Kind::FolderNotOpened:
        out += "cannot open folder ";
        PutEscaped(problem.folder, out);
        out += ": ";
        out += std::strerror(problem.error);
        break;
    case WalkProblem::Kind::FolderLoop:
        out += "file system loop: ";
        PutEscaped(problem.folder, out);
        out += " is ";
        PutEscaped(problem.sameAs, out);
        out += " again, not entered";
        break;
    }
    out += '\n';
}
