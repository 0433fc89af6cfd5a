/*
 * Appends finished lines to the caller's string without clearing it, so many can gather in one
 * buffer. Names and folders are escaped on the way in, which keeps their own tabs and newlines
 * apart from the separators added here.
 */
#include "tools/DumpFormat.h"

#include "platform/text/LineEscape.h"
#include "platform/text/SizeText.h"

#include <cstring>

void AppendRowLine(std::string& out, std::string_view name, std::string_view folder,
                   std::optional<std::int32_t> size) {
    platform::AppendLineEscaped(out, name);
    out += '\t';
    platform::AppendLineEscaped(out, folder);
    // Tests for presence, not value: a size of 0 still gets its field.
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
        platform::AppendLineEscaped(out, problem.folder);
        out += ": ";
        // Copied at once, since a later strerror call may overwrite the text.
        out += std::strerror(problem.error);
        break;
    case WalkProblem::Kind::FolderLoop:
        out += "file system loop: ";
        platform::AppendLineEscaped(out, problem.folder);
        out += " is ";
        platform::AppendLineEscaped(out, problem.sameAs);
        out += " again, not entered";
        break;
    }
    out += '\n';
}
