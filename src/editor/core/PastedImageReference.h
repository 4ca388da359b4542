#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::editor {

/// The Markdown image that shows a pasted picture in its document:
/// "![<name without extension>](<path relative to the document's folder>)",
/// each piece of the path percent-encoded (a blank is %20, parentheses are
/// %28 and %29). Nothing when the picture has no relative path from the
/// document, or an empty one. Any thread.
std::optional<std::string> pastedImageReference(const std::filesystem::path& document,
                                                const std::filesystem::path& image);

}  // namespace sorvane::editor
