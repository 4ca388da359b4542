#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace sorvane::preview::interaction {

// ---- In-page find -------------------------------------------------------------

/// With beginsWith a match counts only where it starts a word.
enum class SearchMode { contains, beginsWith };

/// Where the current match lies and which of how many it is.
struct FindResult {
    /// Top and bottom of the current match in the document, view points;
    /// nothing when there is no match.
    std::optional<double> top;
    std::optional<double> bottom;
    /// 1-based number of the current match; 0 when there is none.
    int index = 0;
    /// Number of matches.
    int total = 0;
    bool operator==(const FindResult&) const = default;
};

/// The find script's answer { top, bottom, index, total } (page pixels) as a
/// result in view points at `pageZoom`; anything that is not an object (a
/// script error arrives as null) gives the empty result. Any thread.
FindResult deliverFindResult(const nlohmann::json& answer, double pageZoom);

}  // namespace sorvane::preview::interaction
