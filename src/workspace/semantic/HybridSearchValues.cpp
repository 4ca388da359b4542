/*
 * Converts the source of a hybrid match to its raw string and back; parsing is exact and
 * case-sensitive, and any other string gives none.
 */
#include "workspace/semantic/HybridSearchValues.h"

namespace sorvane::workspace {

std::string_view rawValue(HybridMatchSource source)
{
    return source == HybridMatchSource::keyword ? "keyword" : "semantic";
}

std::optional<HybridMatchSource> hybridMatchSourceFromRaw(std::string_view raw)
{
    if (raw == "keyword") return HybridMatchSource::keyword;
    if (raw == "semantic") return HybridMatchSource::semantic;
    return std::nullopt;
}

}  // namespace sorvane::workspace
