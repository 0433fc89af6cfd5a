// The escapes of names written on one line: the tools' rows and what the
// program prints on a terminal.
#include "platform/text/LineEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One name with its two escaped forms. Both escape tab, newline, backslash and bytes that are not
// valid UTF-8; the terminal form also escapes other controls and characters that are invisible or
// change the direction or line of the text.
struct EscapeCase {
    const char* what;
    // A std::string rather than a pointer, so that a row can hold a NUL inside the name.
    std::string bytes;
    std::string line;     // AppendLineEscaped
    std::string terminal; // TerminalEscaped
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.what;
}

class LineEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(LineEscape, WritesEachNameOnOneLineAndLeavesItReadable) {
    const EscapeCase& c = GetParam();
    // The text already in the string shows that the function appends; one that assigned would lose
    // "before|".
    std::string out = "before|";
    platform::AppendLineEscaped(out, c.bytes);
    EXPECT_EQ(out, "before|" + c.line) << "appends, keeping what was there";
    EXPECT_EQ(platform::TerminalEscaped(c.bytes), c.terminal);
}

// U+202E is valid UTF-8, so the line form keeps its bytes e2 80 ae, while the terminal form writes
// \xE2\x80\xAE. A sequence that is cut short is escaped byte by byte, and the "." after it stays.
// The C1 row splits its literal before "b" because a hex escape in C++ takes every hex digit that
// follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEscape,
    testing::Values(
        EscapeCase{"empty", "", "", ""}, EscapeCase{"plain ASCII", "a b.txt", "a b.txt", "a b.txt"},
        EscapeCase{"tab and newline", "a\tb\nc", "a\\tb\\nc", "a\\tb\\nc"},
        EscapeCase{"backslash doubled", "C:\\x\\", "C:\\\\x\\\\", "C:\\\\x\\\\"},
        EscapeCase{"UTF-8 kept", "a\xc3\xb1o \xe2\x82\xac", "a\xc3\xb1o \xe2\x82\xac",
                   "a\xc3\xb1o \xe2\x82\xac"},
        EscapeCase{"stray bytes, upper-case digits", "caf\xe9\xff", "caf\\xE9\\xFF",
                   "caf\\xE9\\xFF"},
        EscapeCase{"a cut sequence: each byte", "\xe2\x82.", "\\xE2\\x82.", "\\xE2\\x82."},
        EscapeCase{"overlong and surrogate", "\xc0\xaf\xed\xa0\x80", "\\xC0\\xAF\\xED\\xA0\\x80",
                   "\\xC0\\xAF\\xED\\xA0\\x80"},
        EscapeCase{"other C0 controls, DEL", "\x1b[2J\r\x7f", "\x1b[2J\r\x7f",
                   "\\x1B[2J\\x0D\\x7F"},
        EscapeCase{"C1 control",
                   "a\xc2\x9b"
                   "b",
                   "a\xc2\x9b"
                   "b",
                   "a\\xC2\\x9Bb"},
        EscapeCase{"bidirectional override", "x\xe2\x80\xaetxt", "x\xe2\x80\xaetxt",
                   "x\\xE2\\x80\\xAEtxt"},
        EscapeCase{"zero-width space", "a\xe2\x80\x8b", "a\xe2\x80\x8b", "a\\xE2\\x80\\x8B"},
        EscapeCase{"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9",
                   "\xe2\x80\xa8\xe2\x80\xa9", "\\xE2\\x80\\xA8\\xE2\\x80\\xA9"},
        EscapeCase{"a NUL byte", std::string("a\0b", 3), std::string("a\0b", 3), "a\\x00b"},
        EscapeCase{"everything at once", "\\\t\xff\xe2\x80\xae\n", "\\\\\\t\\xFF\xe2\x80\xae\\n",
                   "\\\\\\t\\xFF\\xE2\\x80\\xAE\\n"}));

} // namespace
