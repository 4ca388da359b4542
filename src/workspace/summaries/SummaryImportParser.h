#pragma once

#include "workspace/summaries/SummaryOrigin.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// A summary the document's author wrote: its text (white space collapsed,
/// never empty) and where it was found (front matter or side file).
struct ImportedSummary {
    std::string text;
    SummaryOrigin origin = SummaryOrigin::sidecarFile;

    bool operator==(const ImportedSummary&) const = default;
};

/// Pure functions that find author-written summaries. They never fail:
/// malformed input only means no summary, or a value taken literally. Lines
/// end at LF, CR LF or CR.
namespace SummaryImportParser {

/// The "summary" field of the front matter (origin frontmatterSummary), else
/// its "description" field (frontmatterDescription), each with white space
/// collapsed; a blank field counts as absent. The front matter opens with a
/// first line "---" or "..." (after an optional byte-order mark) and ends at
/// the next such line; without the closing line there is none. Understands
/// plain, single- and double-quoted values and "|" / ">" blocks.
std::optional<ImportedSummary> frontMatterSummary(std::string_view text);

/// The side file's words joined by single spaces (origin sidecarFile), or
/// nothing when it holds only white space.
std::optional<ImportedSummary> sidecarSummary(std::string_view text);

/// The top-level fields of front-matter lines, key to value text; a later
/// field of the same key wins.
std::map<std::string, std::string> frontMatterFields(const std::vector<std::string_view>& lines);

}  // namespace SummaryImportParser

}  // namespace sorvane::workspace
