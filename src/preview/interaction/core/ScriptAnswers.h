#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace sorvane::preview::interaction {

// ---- Answers of the measuring scripts -------------------------------------------
//
// A script that throws arrives here as null; an answer of the wrong shape
// gives nothing (or an empty list), never an error. Any thread.

/// A reading position tied to the Markdown source.
struct SourceScrollAnchor {
    /// Fractional 1-based source line.
    double sourcePosition = 0;
    /// Page pixels from the viewport top down to the first block, when the
    /// viewport lies above it; 0 otherwise.
    double topGap = 0;
    bool operator==(const SourceScrollAnchor&) const = default;
};

/// The numbers of an array of numbers, in order; empty for anything else.
std::vector<double> deliverNumberArray(const nlohmann::json& answer);

/// A number, or nothing.
std::optional<double> deliverDocumentY(const nlohmann::json& answer);

/// { position, gap }: position must be a number; a missing or non-numeric
/// gap counts as 0.
std::optional<SourceScrollAnchor> deliverSourceScrollAnchor(const nlohmann::json& answer);

}  // namespace sorvane::preview::interaction
