/*
 * Finds where query terms occur in a record's texts and turns the hits into one score. scoreRecord
 * runs termHits over the title, path, summary, body and segments, gathers the keys that matched,
 * and drops the record unless they cover the whole query. Body and segment hits are then pooled as
 * one field through bodyHitCount and bestBodyQuality, while the other fields score on their own.
 * No state is kept between calls. Token keys come from the tokenizer passed in, so the term keys
 * must be made by the same rules to compare equal.
 */
#include "workspace/search/SearchScorer.h"

#include "workspace/search/CaselessSearch.h"
#include "workspace/search/detail/SearchText.h"

#include <algorithm>
#include <set>

namespace sorvane::workspace {

namespace {

// A key that would end inside a character of the token's key (e against é
// written with a combining mark) is no prefix.
bool isPrefixKey(const std::string& tokenKey, const std::string& termKey)
{
    // Equal keys fail here because the token's key must be longer, so a token is never both an
    // exact and a prefix hit.
    if (tokenKey.size() <= termKey.size() || tokenKey.compare(0, termKey.size(), termKey) != 0) return false;
    // An ASCII byte right after the prefix is no combining mark, which settles the case without
    // the conversion and boundary search below.
    if (static_cast<unsigned char>(tokenKey[termKey.size()]) < 0x80) return true;
    const auto key = detail::toUnicode(tokenKey);
    // The boundary test takes an offset in UTF-16 units, not UTF-8 bytes: a composed é is 2 bytes
    // but 1 unit.
    const auto offset = detail::toUnicode(termKey).length();
    CharacterBoundaries boundaries(key);
    return boundaries.isBoundary(offset);
}

double multiplier(SearchMatchQuality quality, const SearchIndexConfiguration& configuration)
{
    switch (quality) {
    case SearchMatchQuality::exact: return configuration.exactMatchMultiplier;
    case SearchMatchQuality::prefix: return configuration.prefixMatchMultiplier;
    case SearchMatchQuality::substring: return configuration.substringMatchMultiplier;
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return configuration.exactMatchMultiplier;
}

// A field absent from the configured weights takes the caller's fallback, while a configured
// weight of 0 is kept and silences the field.
double weight(const SearchIndexConfiguration& configuration, SearchField field, double fallback)
{
    auto it = configuration.fieldWeights.find(field);
    return it == configuration.fieldWeights.end() ? fallback : it->second;
}

}  // namespace

std::vector<SearchTermHit> termHits(std::string_view text, const std::vector<SearchQueryTerm>& terms,
                                    const SearchTextTokenizer& tokenizer, bool allowSubstring)
{
    std::vector<SearchTermHit> hits;
    if (terms.empty() || text.empty()) return hits;
    const auto unicode = detail::toUnicode(text);
    const auto tokens = tokenizer.keyedRanges(unicode);
    // Built on the same UTF-16 string as the tokens, so occurrence and token ranges can be
    // compared directly.
    CaselessText caseless(unicode);

    for (const auto& term : terms) {
        const std::size_t firstOfTerm = hits.size();
        for (const auto& token : tokens) {
            if (token.key == term.key)
                hits.push_back({term.key, SearchMatchQuality::exact, token.range});
            else if (isPrefixKey(token.key, term.key))
                hits.push_back({term.key, SearchMatchQuality::prefix, token.range});
        }
        if (!allowSubstring) continue;
        const std::size_t lastOfTerm = hits.size();
        // The term's token hits come in text order and never overlap, so the
        // only one that can hold an occurrence is the last one starting at or
        // before it; a search per occurrence keeps long texts with many hits
        // from costing the product of both counts.
        const auto ownFirst = hits.begin() + static_cast<std::ptrdiff_t>(firstOfTerm);
        const auto ownLast = hits.begin() + static_cast<std::ptrdiff_t>(lastOfTerm);
        // Collected apart from hits, since a push_back there could reallocate it and leave
        // ownFirst and ownLast dangling during the loop.
        std::vector<SearchTermHit> substrings;
        for (const auto& occurrence : caseless.occurrences(detail::toUnicode(term.original))) {
            // For the term "note" in "notebook keynote", the token hit is the prefix [0,8). The
            // occurrence [0,4) has that hit before it and ends within it, so it is dropped. The
            // occurrence [12,16) also finds [0,8), but 16 is past 8, so it stays as a substring
            // hit.
            auto after = std::upper_bound(ownFirst, ownLast, occurrence.begin,
                                          [](std::int32_t begin, const SearchTermHit& hit) { return begin < hit.range.begin; });
            const bool insideOwnToken = after != ownFirst && occurrence.end <= std::prev(after)->range.end;
            if (!insideOwnToken) substrings.push_back({term.key, SearchMatchQuality::substring, occurrence});
        }
        hits.insert(hits.end(), substrings.begin(), substrings.end());
    }
    return hits;
}

// Empty when there are no hits, so a caller may dereference the result only when it knows of at
// least one.
std::optional<SearchMatchQuality> bestQuality(const std::vector<SearchTermHit>& hits)
{
    std::optional<SearchMatchQuality> best;
    for (const auto& hit : hits)
        if (!best || hit.quality > *best) best = hit.quality;
    return best;
}

std::int64_t bodyHitCount(const std::map<SearchField, SearchFieldMatchGroup>& fieldGroups,
                          const std::vector<SearchSegmentHit>& segmentHits)
{
    std::int64_t count = 0;
    if (auto body = fieldGroups.find(SearchField::body); body != fieldGroups.end())
        count += static_cast<std::int64_t>(body->second.hits.size());
    for (const auto& segment : segmentHits) count += static_cast<std::int64_t>(segment.hits.size());
    return count;
}

std::optional<SearchMatchQuality> bestBodyQuality(const std::map<SearchField, SearchFieldMatchGroup>& fieldGroups,
                                                  const std::vector<SearchSegmentHit>& segmentHits)
{
    std::optional<SearchMatchQuality> best;
    const auto consider = [&](const std::vector<SearchTermHit>& hits) {
        if (auto quality = bestQuality(hits); quality && (!best || *quality > *best)) best = quality;
    };
    if (auto body = fieldGroups.find(SearchField::body); body != fieldGroups.end()) consider(body->second.hits);
    for (const auto& segment : segmentHits) consider(segment.hits);
    return best;
}

std::optional<SearchScoredMatch> scoreRecord(const SearchStoredRecord& stored, const std::vector<SearchQueryTerm>& terms,
                                             const SearchTextTokenizer& tokenizer,
                                             const SearchIndexConfiguration& configuration, bool allowSubstring)
{
    if (terms.empty()) return std::nullopt;
    SearchScoredMatch match;
    std::set<std::string> matchedKeys;

    const auto& record = stored.record;
    const std::pair<SearchField, const std::string*> fields[] = {
        {SearchField::title, &record.title},
        {SearchField::path, &record.relativePath},
        {SearchField::summary, &record.summary},
        {SearchField::body, &record.body}};
    for (const auto& [field, text] : fields) {
        if (text->empty()) continue;
        auto hits = termHits(*text, terms, tokenizer, allowSubstring);
        // A field without hits gets no group, so any group found during scoring holds at least one
        // hit and bestQuality has a value for it.
        if (hits.empty()) continue;
        for (const auto& hit : hits) matchedKeys.insert(hit.termKey);
        match.fieldGroups[field] = SearchFieldMatchGroup{std::move(hits)};
    }
    for (std::size_t i = 0; i < stored.segments.size(); ++i) {
        const auto& segment = stored.segments[i];
        if (segment.text.empty()) continue;
        auto hits = termHits(segment.text, terms, tokenizer, allowSubstring);
        if (hits.empty()) continue;
        for (const auto& hit : hits) matchedKeys.insert(hit.termKey);
        // The index is the position in stored.segments, not among the matching segments, because
        // snippetAndVideoSecond uses it to look the segment up again.
        match.segmentHits.push_back({static_cast<std::int64_t>(i), segment.startSecond, std::move(hits)});
    }
    // Coverage counts over the whole record: one term may match in the title and another in a
    // segment. The set holds each key once, so the sizes can agree only when the terms' keys are
    // distinct.
    if (matchedKeys.size() != terms.size()) return std::nullopt;

    double score = configuration.termCoverageBonus * static_cast<double>(terms.size());
    const std::int64_t bodyHits = bodyHitCount(match.fieldGroups, match.segmentHits);
    // Body and segments share a single cap. With a cap of 5, a weight of 3.0 and a multiplier of
    // 2, 4 body hits and 3 segment hits count as 5 and add 3.0 * 5 * 2 = 30.
    const std::int64_t bodyCounted = std::min(configuration.perFieldHitCap, bodyHits);
    if (bodyCounted >= 1) {
        // At least one hit was counted, so the quality has a value. The best one applies to all
        // counted hits, not to each by its own quality.
        const auto quality = bestBodyQuality(match.fieldGroups, match.segmentHits);
        score += weight(configuration, SearchField::body, 3.0) * static_cast<double>(bodyCounted) *
                 multiplier(*quality, configuration);
    }
    for (auto field : {SearchField::title, SearchField::path, SearchField::summary}) {
        auto group = match.fieldGroups.find(field);
        if (group == match.fieldGroups.end()) continue;
        const std::int64_t counted =
            std::min(configuration.perFieldHitCap, static_cast<std::int64_t>(group->second.hits.size()));
        score += weight(configuration, field, 1.0) * static_cast<double>(counted) *
                 multiplier(*bestQuality(group->second.hits), configuration);
    }

    // Walks the terms rather than the set, so the keys come out in query order instead of sorted.
    for (const auto& term : terms)
        if (matchedKeys.count(term.key)) match.matchedTermKeys.push_back(term.key);
    match.stored = stored;
    match.score = score;
    return match;
}

}  // namespace sorvane::workspace
