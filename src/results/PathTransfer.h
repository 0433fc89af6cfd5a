#pragma once

// Found files handed to other programs: as file URIs built from the names'
// own bytes, on the clipboard and in a drag.

#include <string>
#include <string_view>
#include <vector>

class QMimeData;

// The file URI of the absolute `path` (the file system's bytes): "file://"
// and the path with every byte other than an unreserved character or "/"
// percent-encoded, so a name that is not UTF-8 still names its own file.
std::string FileUri(std::string_view path);

// The folder that holds the file at the absolute `path`: everything before
// its last "/", or "/" itself.
std::string ContainingFolder(std::string_view path);

// Where the paths are going: a drag, or the clipboard (which also carries
// what GNOME-style file managers paste a file from).
enum class PathUse { Drag, Clipboard };

// The data that hands over `paths` (absolute, the file system's bytes), in
// order: the paths decoded (their own characters, without the marks the
// list shows), one a line, as text; their URIs as
// text/uri-list; for the clipboard, also x-special/gnome-copied-files as a
// copy. The caller owns the result.
QMimeData* PathsMimeData(const std::vector<std::string>& paths, PathUse use);
