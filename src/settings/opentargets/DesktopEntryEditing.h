#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sorvane::settings {

/// Whether a desktop entry can edit Markdown, from its `MimeType` key (none
/// when the entry has no such key). Each listed type is one document type
/// the entry edits at the default rank: Markdown ("text/markdown",
/// "text/x-markdown") qualifies, and so does plain text ("text/plain"). An
/// entry without the key is not ruled out (true); one with an empty key
/// opens nothing (false).
bool canEditMarkdown(const std::optional<std::vector<std::string>>& mimeTypes);

}  // namespace sorvane::settings
