#pragma once

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// Where a summary text came from.
enum class SummaryOrigin {
    frontmatterSummary,
    frontmatterDescription,
    sidecarFile,
    localModel,
    remoteAPI,
};

/// The raw text used in JSON: the case name.
std::string_view rawValue(SummaryOrigin origin);
/// The case whose raw text is exactly `raw` (case-sensitive), else nothing.
std::optional<SummaryOrigin> summaryOriginFromRaw(std::string_view raw);

/// True for texts the document's author wrote (front matter, side file).
constexpr bool isImported(SummaryOrigin origin)
{
    return origin == SummaryOrigin::frontmatterSummary || origin == SummaryOrigin::frontmatterDescription
        || origin == SummaryOrigin::sidecarFile;
}

}  // namespace sorvane::workspace
