#pragma once

#include "platform/concurrency/Clock.h"
#include "workspace/search/SearchQuery.h"

#include <cstdint>
#include <map>

namespace sorvane::workspace {

/// Limits, weights and multipliers of one full-text index, fixed when it is
/// opened. Values are taken as given (not checked); a default-constructed
/// configuration holds the defaults. Character counts are grapheme clusters.
struct SearchIndexConfiguration {
    std::int64_t maxTitleCharacters = 10000;
    std::int64_t maxSummaryCharacters = 200000;
    std::int64_t maxBodyCharacters = 2000000;
    std::int64_t maxSegmentCount = 20000;
    std::int64_t maxSegmentCharacters = 200000;
    std::int64_t maxQueryCharacters = 512;
    /// Records written per transaction.
    std::int64_t indexBatchSize = 200;
    std::int64_t maxFTSCandidates = 2000;
    std::int64_t maxSubstringFallbackRows = 5000;
    std::int64_t maxScoredCandidates = 2000;
    std::map<SearchField, double> fieldWeights = {
        {SearchField::title, 24.0}, {SearchField::path, 12.0}, {SearchField::summary, 6.0}, {SearchField::body, 3.0}};
    double termCoverageBonus = 10.0;
    std::int64_t perFieldHitCap = 3;
    double exactMatchMultiplier = 1.0;
    double prefixMatchMultiplier = 0.7;
    double substringMatchMultiplier = 0.5;
    std::int64_t snippetContextBefore = 32;
    std::int64_t snippetContextAfter = 96;
    /// The clock the wait for a write lock held elsewhere runs on (it must
    /// outlive the index); SQLite's own timed wait when null.
    concurrency::Clock* busyClock = nullptr;

    /// The shared default, made once.
    static const SearchIndexConfiguration& defaultConfiguration();

    bool operator==(const SearchIndexConfiguration&) const = default;
};

inline const SearchIndexConfiguration& SearchIndexConfiguration::defaultConfiguration()
{
    static const SearchIndexConfiguration configuration;
    return configuration;
}

}  // namespace sorvane::workspace
