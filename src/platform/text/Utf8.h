#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Length of the valid UTF-8 sequence that starts at `pos` (1 to 4), or 0
// when the byte there does not start one (overlong forms and surrogates
// count as invalid).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos);
// The code point of a sequence Utf8SequenceLength accepted.
char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t length);
// Appends `cp` in UTF-8; a surrogate or a value beyond U+10FFFF, which UTF-8
// cannot spell, appends U+FFFD instead.
void AppendUtf8(std::string& out, char32_t cp);

// Name or path bytes as text to show. Every place that shows a name or a
// path (cells, the status line, the folder list, the drive picker, message
// boxes, tooltips) shows it through this, so that no name draws like
// another; the bytes themselves are kept by whoever holds them, and open,
// delete, copy and drag use those.
// - A character that draws as nothing or steers the drawing of others is
//   shown as a mark with its code: bidirectional controls, other format
//   characters (zero-width space, ...), controls, line and paragraph
//   separators, private-use and unassigned code points, the invisible
//   fillers and selectors, and the spaces at either end of a name (a name
//   of only spaces is all marks): "factura⟨U+202E⟩fdp.sh". A byte that is
//   not UTF-8 is shown as "⟨\xE9⟩". The joiners and variation selectors
//   that shape a word or an emoji where they stand are kept.
// - "⟨" (U+27E8) only ever opens a mark (a name's own "⟨" is shown as
//   "⟨U+27E8⟩"), so a mark cannot be mistaken for a name's own characters.
// - Each "/"-separated component holding right-to-left text is isolated
//   (FSI ... PDI), so it never moves the slashes or the components around it.
// Names in other normal forms (NFD, as macOS writes them) are shown as
// they draw; ExactText tells them apart.
QString ShownText(std::string_view bytes);
// The same for a text already decoded (a caption the user typed).
QString ShownText(QStringView text);

// The bytes decoded, as the file system spells them, without marks: bytes
// that are not UTF-8 become U+FFFD. For editing a caption and for the text
// handed to other programs (a copied path); never to be shown as a name.
QString DecodedText(std::string_view bytes);

// Where the marks of a text from ShownText lie, each from its "⟨" to its
// "⟩"; one cut short by a view ends with the ellipsis that cut it, or at
// the end of its line.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};
std::vector<TextRange> MarkRanges(QStringView shown);

// The exact characters of a name or path, when its shown text does not
// tell them: when it holds marks, characters that draw as nothing or like
// another (kept joiners and selectors, spaces other than U+0020), or is not
// in Unicode normal form C. Printable ASCII stands for itself and every
// other character is its code: "an⟨U+0303⟩o.txt" for an NFD "año.txt".
// Empty for every other name.
QString ExactText(std::string_view bytes);

} // namespace platform
