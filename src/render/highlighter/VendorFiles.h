#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::render::MarkdownHTML {

// ---- Page library files ------------------------------------------------------
//
// The page libraries (highlight.js, KaTeX, Mermaid, DOMPurify, morphdom) are
// files of the installed resource folder, "Vendor/<Subfolder>/<name>.<ext>".
// They are looked up only under that absolute folder: a file beside the
// working directory or a document must never be evaluated in-process or in a
// page.

/// The file "<name>.<extension>" in `subdirectory` of the resource folder
/// (e.g. "Vendor/Highlight"), else at the resource folder's top; nothing when
/// neither is a regular file. Any thread.
std::optional<std::filesystem::path> vendorFileURL(std::string_view name, std::string_view extension,
                                                   std::string_view subdirectory);

/// The text of that file, or nothing when it is missing, unreadable or not
/// valid UTF-8. Any thread.
std::optional<std::string> vendorFileText(std::string_view name, std::string_view extension,
                                          std::string_view subdirectory);

}  // namespace sorvane::render::MarkdownHTML
