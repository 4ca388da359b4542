/*
 * Maps summary origins to their raw texts and back by scanning one shared table.
 */
#include "workspace/summaries/SummaryOrigin.h"

#include <array>
#include <utility>

namespace sorvane::workspace {
namespace {

// The JSON form of a summary stores these texts, so changing one makes summaries saved with the
// old text fail to decode.
constexpr std::array<std::pair<SummaryOrigin, std::string_view>, 5> kOrigins{{
    {SummaryOrigin::frontmatterSummary, "frontmatterSummary"},
    {SummaryOrigin::frontmatterDescription, "frontmatterDescription"},
    {SummaryOrigin::sidecarFile, "sidecarFile"},
    {SummaryOrigin::localModel, "localModel"},
    {SummaryOrigin::remoteAPI, "remoteAPI"},
}};

}  // namespace

std::string_view rawValue(SummaryOrigin origin)
{
    for (const auto& [value, raw] : kOrigins) {
        if (value == origin) return raw;
    }
    // Only a value without a row ends up here.
    return {};
}

std::optional<SummaryOrigin> summaryOriginFromRaw(std::string_view raw)
{
    for (const auto& [value, text] : kOrigins) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
