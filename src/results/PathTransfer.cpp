/*
 * Encodes paths for handing to other programs: FileUri percent-encodes raw bytes, and
 * PathsMimeData builds a plain text, a URI list and, for the clipboard, a copy list from the same
 * paths in one pass.
 */
#include "results/PathTransfer.h"

#include "platform/text/Utf8.h"

#include <QMimeData>

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string FileUri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Three bytes for each input byte is the most a path can need, so the loop never reallocates.
    uri.reserve(uri.size() + path.size() * 3);
    for (const char ch : path) {
        // A plain char can be negative, which would index before kHex; as unsigned, byte 0xC3
        // becomes %C3.
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || c == '/') {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

std::string ContainingFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // Both "/a.txt" and a path without a slash give "/", never an empty string, while
    // "/home/a.txt" gives "/home".
    if (slash == std::string_view::npos || slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

QMimeData* PathsMimeData(const std::vector<std::string>& paths, PathUse use) {
    QString text;
    QByteArray uriList;
    QByteArray copied = "copy";
    for (const std::string& path : paths) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        // The path itself for the program that takes it, never its marks.
        text += platform::DecodedText(path);
        const std::string uri = FileUri(path);
        // RFC 2483: every line of a URI list ends in CR LF.
        uriList.append(uri.data(), static_cast<qsizetype>(uri.size())).append("\r\n");
        // The line break goes in front of each URI, so "copy" stays the first line and no line
        // break ends the data.
        copied.append('\n').append(uri.data(), static_cast<qsizetype>(uri.size()));
    }
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("text/uri-list"), uriList);
    if (use == PathUse::Clipboard)
        data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
    return data;
}
