/*
 * Gives a write operation's id and the phases of index work a text form. Phases are read back by
 * trying rawValue on each one, so both directions share one spelling.
 */
#include "workspace/search/SearchIndexProgress.h"

namespace sorvane::workspace {

std::string SearchOperationID::uuidString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte gives two digits, so hyphens before bytes 4, 6, 8 and 10 make the groups
        // 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

std::string_view rawValue(SearchIndexProgress::Phase phase)
{
    using Phase = SearchIndexProgress::Phase;
    switch (phase) {
    case Phase::indexing: return "indexing";
    case Phase::removing: return "removing";
    case Phase::reconciling: return "reconciling";
    case Phase::rebuilding: return "rebuilding";
    case Phase::idle: return "idle";
    }
    return "idle";
}

std::optional<SearchIndexProgress::Phase> searchIndexPhaseFromRaw(std::string_view raw)
{
    using Phase = SearchIndexProgress::Phase;
    // A phase left out of this list could be written but not read back.
    for (auto phase : {Phase::indexing, Phase::removing, Phase::reconciling, Phase::rebuilding, Phase::idle})
        if (rawValue(phase) == raw) return phase;
    return std::nullopt;
}

}  // namespace sorvane::workspace
