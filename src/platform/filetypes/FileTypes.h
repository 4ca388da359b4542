#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace sorvane::platform {

// One list of what counts as a Markdown file, shared by the library scanner,
// the project file index, wiki-link resolution and the document panels, so a
// file that one of them lists is always found by the others.

/// The Markdown file extensions, lower case, without the dot, in the order in
/// which a link without an extension tries them.
inline constexpr std::array<std::string_view, 6> kMarkdownFileExtensionOrder{
    "md", "markdown", "mdown", "mkd", "mdwn", "mdx"};

/// The same extensions as a set for lookups; built once, thread-safe, never
/// changed afterwards.
const std::set<std::string, std::less<>>& markdownFileExtensions();

/// Folder names whose contents a walk of a user's folder never enters
/// (tool caches, dependency and build folders), compared exactly, case
/// included, with a folder's last path component. Built once, thread-safe.
const std::set<std::string, std::less<>>& skippedDirectoryNames();

/// The part of a file name after its last dot, ASCII lower-cased; empty when
/// the name has no dot, ends in a dot, or its only dot is the leading one
/// (".profile" has no extension).
std::string lowercasedPathExtension(std::string_view fileName);

/// True when the file name's lower-cased extension is a Markdown extension.
bool isMarkdownFileName(std::string_view fileName);

}  // namespace sorvane::platform
