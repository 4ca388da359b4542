#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

// Pages load a document's local files through "md-asset" URLs: the scheme,
// an empty host and the absolute file path as the URL path
// (/home/ann/Trip photos/1.png is md-asset:///home/ann/Trip%20photos/1.png).
// The path prefix "/__vendor/" names the page libraries, not document files.

/// The path made absolute, with "." and ".." segments and a trailing "/"
/// removed; symbolic links are kept. The form in which paths are compared
/// and hashed.
std::filesystem::path standardizedFilePath(const std::filesystem::path& path);

/// The page base of a folder: its md-asset URL ending in "/". The folder is
/// made absolute and "." and ".." segments are removed (symbolic links are
/// kept). "md-asset:///" for the root folder. Never fails.
std::string assetBaseURLString(const std::filesystem::path& folder);

/// The file an md-asset URL names, with "." and ".." segments removed; or
/// nothing for another scheme, a host, a path that is "/" or not absolute, or
/// an encoded NUL. A "%" that starts no escape stays a "%" of the path. Does
/// not check that the file exists or where it lies. Any thread.
std::optional<std::filesystem::path> fileURL(std::string_view assetURL);

/// A path as it is written as a Markdown image destination: each piece
/// between "/" percent-encoded (every byte except ASCII letters, digits and
/// - . _ ~ ! $ & ' * + , : = @), the "/" kept. "%" is encoded too, and so
/// is the ":" of a first piece that starts like a URL scheme ("Re:x" gives
/// "Re%3Ax"), which would otherwise not read as a relative path.
std::string percentEncodeLinkPath(std::string_view path);

/// The path with every well-formed "%XX" escape decoded; other "%" stay.
std::string percentDecodeLinkPath(std::string_view path);

/// The path of `target` relative to the folder holding `document`, with "/"
/// separators and no encoding; nothing when either path is not absolute or
/// when `target` is the document or lies inside a folder named like it. The
/// document's own folder gives the empty text.
std::optional<std::string> relativeFilePath(const std::filesystem::path& document,
                                            const std::filesystem::path& target);

}  // namespace sorvane::preview
