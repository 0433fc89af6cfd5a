// How names and paths are shown: the marks for what draws as nothing or
// steers the drawing, the isolates around right-to-left components, and the
// exact characters a tooltip spells out.
#include "support/QtPrint.h"

#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct ShownCase {
    std::string bytes;
    const char* shown; // UTF-8
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.bytes);
}

class ShownTextTable : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTextTable, ShowsEveryNameAsADistinctVisibleText) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(platform::ShownText(c.bytes), Text(c.shown));
}

// The isolates: FSI (U+2068) ... PDI (U+2069).
#define FSI "\u2068"
#define PDI "\u2069"

INSTANTIATE_TEST_SUITE_P(
    Names, ShownTextTable,
    ::testing::Values(
        // Ordinary names are shown as they are.
        ShownCase{"facturahs.pdf", "facturahs.pdf"}, ShownCase{"", ""},
        ShownCase{"Informe año 2026 (copia).txt", "Informe año 2026 (copia).txt"},
        ShownCase{"an\u0303o.txt", "an\u0303o.txt"}, // NFD draws as it is
        ShownCase{"\xF0\x9F\x98\x80.png", "\xF0\x9F\x98\x80.png"}, ShownCase{"a<b>&c", "a<b>&c"},
        // Bidirectional controls and other format characters become marks.
        ShownCase{"factura\u202Efdp.sh", "factura⟨U+202E⟩fdp.sh"},
        ShownCase{"foto\u200B.jpg", "foto⟨U+200B⟩.jpg"},
        ShownCase{"\u200E\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061C",
                  "⟨U+200E⟩⟨U+200F⟩⟨U+202A⟩⟨U+202B⟩⟨U+202C⟩⟨U+202D⟩⟨U+2066⟩⟨U+2067⟩⟨U+2068⟩"
                  "⟨U+2069⟩⟨U+061C⟩"},
        ShownCase{"a\u00ADb\u2060c\uFEFFd\u180Ee", "a⟨U+00AD⟩b⟨U+2060⟩c⟨U+FEFF⟩d⟨U+180E⟩e"},
        // Controls, line breaks, private use, unassigned and noncharacters.
        ShownCase{"l\xC3\xADnea\nnueva\tx\x7F\u0085",
                  "línea⟨U+000A⟩nueva⟨U+0009⟩x⟨U+007F⟩⟨U+0085⟩"},
        ShownCase{"a\u2028b\u2029c", "a⟨U+2028⟩b⟨U+2029⟩c"},
        ShownCase{"\uE000\u0378\uFFFF\U0010FFFD", "⟨U+E000⟩⟨U+0378⟩⟨U+FFFF⟩⟨U+10FFFD⟩"},
        // Letters that draw as nothing.
        ShownCase{"\u3164\u115F\u1160\uFFA0\u2800a\u034Fb",
                  "⟨U+3164⟩⟨U+115F⟩⟨U+1160⟩⟨U+FFA0⟩⟨U+2800⟩a⟨U+034F⟩b"},
        // Spaces at either end of a name; a name of only spaces.
        ShownCase{"   ", "⟨U+0020⟩⟨U+0020⟩⟨U+0020⟩"},
        ShownCase{" inicio fin ", "⟨U+0020⟩inicio fin⟨U+0020⟩"},
        ShownCase{"\u00A0a\u3000", "⟨U+00A0⟩a⟨U+3000⟩"},
        ShownCase{"a\u00A0b", "a\u00A0b"}, // inside a name: drawn, the tooltip tells it
        // Bytes that are not UTF-8, overlong forms and encoded surrogates.
        ShownCase{"caf\xE9.txt", "caf⟨\\xE9⟩.txt"},
        ShownCase{"\xC0\xAF\xED\xA0\x80\x80", "⟨\\xC0⟩⟨\\xAF⟩⟨\\xED⟩⟨\\xA0⟩⟨\\x80⟩⟨\\x80⟩"},
        // A name's own "⟨" is a mark too, so typed brackets never pass for one.
        ShownCase{"x⟨U+202E⟩y", "x⟨U+27E8⟩U+202E⟩y"},
        // Joiners and selectors are kept where they shape a word or an emoji.
        ShownCase{"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
                  FSI "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645" PDI},
        ShownCase{"\u0915\u094D\u200D\u0937", "\u0915\u094D\u200D\u0937"},
        ShownCase{"\U0001F468\u200D\U0001F469\u200D\U0001F467.png",
                  "\U0001F468\u200D\U0001F469\u200D\U0001F467.png"},
        ShownCase{"\U0001F44D\U0001F3FD\u200D\u2642\uFE0F",
                  "\U0001F44D\U0001F3FD\u200D\u2642\uFE0F"},
        ShownCase{"\u2764\uFE0F.txt", "\u2764\uFE0F.txt"},
        ShownCase{"1\uFE0F\u20E3.txt", "1\uFE0F\u20E3.txt"},
        ShownCase{"\u8FBB\U000E0100", "\u8FBB\U000E0100"},
        // ... and marked where they draw as nothing.
        ShownCase{"a\u200Cb\u200Dc", "a⟨U+200C⟩b⟨U+200D⟩c"},
        ShownCase{"foto\u200D", "foto⟨U+200D⟩"},
        ShownCase{"\u062E\u200C.txt", FSI "\u062E⟨U+200C⟩.txt" PDI},
        ShownCase{"1\uFE0F.txt", "1⟨U+FE0F⟩.txt"}, ShownCase{"a\uFE00", "a⟨U+FE00⟩"},
        ShownCase{"\U0001F3F4\U000E0067\U000E007F", "\U0001F3F4⟨U+E0067⟩⟨U+E007F⟩"},
        // Right-to-left text is isolated, each component on its own.
        ShownCase{"\u05E9\u05DC\u05D5\u05DD.txt", FSI "\u05E9\u05DC\u05D5\u05DD.txt" PDI},
        ShownCase{"\u0662\u0660\u0662\u0664", FSI "\u0662\u0660\u0662\u0664" PDI},
        ShownCase{"/datos/\u05E9\u05DC\u05D5\u05DD/2024/\u05E2\u05D5\u05DC\u05DD/",
                  "/datos/" FSI "\u05E9\u05DC\u05D5\u05DD" PDI "/2024/" FSI
                  "\u05E2\u05D5\u05DC\u05DD" PDI "/"},
        ShownCase{"\u05D0\u202E.txt", FSI "\u05D0⟨U+202E⟩.txt" PDI},
        // Paths: each component's ends, and the slashes, as they are.
        ShownCase{"/tmp/carpeta\u202Etxt.exe/", "/tmp/carpeta⟨U+202E⟩txt.exe/"},
        ShownCase{"/home/ docs /a b/", "/home/⟨U+0020⟩docs⟨U+0020⟩/a b/"}, ShownCase{"/", "/"},
        ShownCase{"//a//", "//a//"}));

TEST(ShownText, AnEditedCaptionIsShownByTheSameRules) {
    EXPECT_EQ(platform::ShownText(QStringView(Text("factura\u202Efdp.sh"))),
              Text("factura⟨U+202E⟩fdp.sh"));
    EXPECT_EQ(platform::ShownText(QStringView(Text(" x"))), Text("⟨U+0020⟩x"));
    // A lone surrogate is no character; it is shown as one that is.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(platform::ShownText(QStringView(lone)), Text("a\uFFFDb"));
}

TEST(ShownText, DecodedTextIsTheNameItselfWithoutMarks) {
    EXPECT_EQ(platform::DecodedText("factura\u202Efdp.sh"), Text("factura\u202Efdp.sh"));
    EXPECT_EQ(platform::DecodedText(" a "), Text(" a "));
    EXPECT_EQ(platform::DecodedText("caf\xE9"), Text("caf\uFFFD"));
}

TEST(ShownText, MarkRangesFindEveryMarkAndOneCutShort) {
    using platform::TextRange;
    EXPECT_EQ(platform::MarkRanges(Text("a⟨U+202E⟩b⟨\\xE9⟩")),
              (std::vector<TextRange>{{1, 8}, {10, 6}}));
    // Cut short by a view: the mark ends with its ellipsis, or its line.
    EXPECT_EQ(platform::MarkRanges(Text("ab⟨U+20…")), (std::vector<TextRange>{{2, 6}}));
    EXPECT_EQ(platform::MarkRanges(Text("a⟨U+2…\u2028en la playa")),
              (std::vector<TextRange>{{1, 5}}));
    EXPECT_EQ(platform::MarkRanges(Text("a⟨U+2\u2028b⟨U+2028⟩")),
              (std::vector<TextRange>{{1, 4}, {7, 8}}));
    EXPECT_EQ(platform::MarkRanges(Text("a⟩b")), std::vector<TextRange>{});
    for (const char* name : {"factura\u202Efdp.sh", "x⟨y", "\xE9\xE8", "   "}) {
        SCOPED_TRACE(name);
        const QString shown = platform::ShownText(name);
        qsizetype marked = 0;
        for (const TextRange& r : platform::MarkRanges(shown)) {
            EXPECT_EQ(shown[r.start], QChar(u'\u27E8'));
            EXPECT_EQ(shown[r.start + r.length - 1], QChar(u'\u27E9'));
            marked += r.length;
        }
        EXPECT_GT(marked, 0);
    }
}

TEST(ShownText, ExactTextSpellsOnlyNamesTheirShownTextDoesNotTell) {
    struct Case {
        std::string bytes;
        const char* exact;
    };
    for (const Case& c : {
             Case{"facturahs.pdf", ""},
             Case{"a\u00F1o.txt", ""}, // NFC: the text tells it
             Case{"M\u00FAsica/Informe a\u00F1o.txt", ""},
             Case{"an\u0303o.txt", "an⟨U+0303⟩o.txt"}, // NFD
             Case{"factura\u202Efdp.sh", "factura⟨U+202E⟩fdp.sh"},
             Case{"a\u00A0b", "a⟨U+00A0⟩b"},
             Case{" a b ", "⟨U+0020⟩a b⟨U+0020⟩"},
             Case{"caf\xE9", "caf⟨\\xE9⟩"},
             Case{"\u0645\u06CC\u200C\u062E", "⟨U+0645⟩⟨U+06CC⟩⟨U+200C⟩⟨U+062E⟩"},
             Case{"/a/n\u0303/", "/a/n⟨U+0303⟩/"},
         }) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::ExactText(c.bytes), Text(c.exact));
    }
}

} // namespace
