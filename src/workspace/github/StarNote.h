#pragma once

#include "workspace/github/GitHubValues.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Where a note's "GitHub" line points when the repository gave no address.
inline constexpr std::string_view kGitHubWebAddress = "https://github.com/";

/// The Markdown note of one starred repository: title, quoted description,
/// metadata lines, the "---" separator and the README (or a placeholder).
/// Line breaks inside single-line values become spaces, so that the
/// separator stays the first "---" line of the note.
std::string renderStarNote(const GitHubRepo& repo, const std::optional<std::string>& starredAt,
                           const std::optional<std::string>& readme, bool readmeMissing);

/// The README section of a note written by renderStarNote: everything after
/// the first "\n---\n" (and one more line feed); nothing for missing or
/// non-UTF-8 bytes or a note without that line.
std::optional<std::string> readmeBodyFromNote(const std::optional<std::string>& note);

/// The text without Unicode white space and line breaks at either end.
std::string trimmedOfWhiteSpace(std::string_view text);

}  // namespace sorvane::workspace
