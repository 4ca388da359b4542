/*
 * Ranks the other documents of a library by what they share with the current note. A first pass
 * over the notes collects each candidate's shared terms and tags and counts how many candidates
 * hold each term; a second pass, which needs the finished counts, drops common terms, weighs the
 * rest and writes the reasons. Semantic hits can then be merged into that keyword list, adding to
 * the scores already there. Both ways leave out the current file and files linked with it, and
 * both end in the same sort and cut to the limit.
 */
#include "workspace/library/recommendations/RelatedRecommendation.h"

#include "workspace/library/detail/CanonicalOrder.h"
#include "workspace/library/discovery/TopicTerms.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace sorvane::workspace {
namespace {

// One shared tag adds 6 points. A semantic hit adds 5 times its similarity, so 3.25 at the lowest
// accepted similarity and 5 at a similarity of 1.
constexpr double kTagScore = 6;
constexpr double kSemanticScale = 5;
constexpr float kMinimumSimilarity = 0.65f;
constexpr double kCommonTermShare = 0.75;
constexpr std::size_t kScoredTerms = 12;
constexpr std::size_t kReasonItems = 3;

// Unicode default lower-casing, the same for every user.
std::string lowerCased(std::string_view text)
{
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Under Turkish rules "I" would become a dotless "ı", and the same tags would match for one
    // user and not for another.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

// Collects the file itself, the targets of its links and the files that link to it. A link without
// a target ID excludes nothing.
std::set<std::string, std::less<>> excludedIDs(std::string_view currentFileID, const LibraryDiscovery& discovery)
{
    std::set<std::string, std::less<>> excluded{std::string(currentFileID)};
    if (const auto out = discovery.outgoing.find(currentFileID); out != discovery.outgoing.end()) {
        for (const auto& link : out->second) {
            if (link.targetID) excluded.insert(*link.targetID);
        }
    }
    if (const auto in = discovery.incoming.find(currentFileID); in != discovery.incoming.end()) {
        for (const auto& link : in->second) excluded.insert(link.sourceID);
    }
    return excluded;
}

bool isCandidate(const LibraryNote& note, const std::set<std::string, std::less<>>& excluded)
{
    return note.file.kind == LibraryFileKind::document && !note.readError && !excluded.contains(note.file.id);
}

std::string_view summaryOf(const SummaryTexts& summaries, std::string_view fileID)
{
    const auto found = summaries.find(fileID);
    return found == summaries.end() ? std::string_view{} : std::string_view(found->second);
}

// Sorts strings by the code points of their NFC forms, computing each once.
void sortCanonically(std::vector<std::string>& texts)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(texts.size());
    // std::move is only a cast here: the key is computed before emplace_back moves the text out.
    // bestFirst relies on the same order.
    for (auto& text : texts) keyed.emplace_back(detail::canonicalForm(text), std::move(text));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    texts.clear();
    for (auto& [key, text] : keyed) texts.push_back(std::move(text));
}

std::string joined(const std::vector<std::string>& items, std::size_t count, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < std::min(count, items.size()); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

// The raw id as last tie-break gives ids that differ only in normalization a fixed order, which
// std::sort alone would not. A negative limit gives an empty list, and one above the number of
// entries gives them all.
std::vector<RelatedRecommendation> bestFirst(std::vector<RelatedRecommendation> entries, std::int64_t limit)
{
    std::vector<std::pair<std::string, RelatedRecommendation>> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) keyed.emplace_back(detail::canonicalForm(entry.fileID), std::move(entry));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.score != b.second.score) return a.second.score > b.second.score;
        if (a.first != b.first) return a.first < b.first;
        return a.second.fileID < b.second.fileID;
    });
    const auto count = std::min<std::size_t>(keyed.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)));
    std::vector<RelatedRecommendation> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(std::move(keyed[i].second));
    return out;
}

struct SharedWithCandidate {
    // Points into discovery.notes, so it holds only while the discovery is alive and unchanged.
    const LibraryNote* note;
    /// Indices into the query terms, ascending.
    std::vector<std::uint32_t> terms;
    std::vector<std::string> tags;
};

// The query terms as a sorted vector, so a candidate's shared terms are
// small indices and the document frequencies a plain array.
class QueryTerms {
public:
    // The set is iterated in ascending byte order, so terms_ is sorted; sharedWith depends on
    // that.
    explicit QueryTerms(const std::set<std::string>& terms) : terms_(terms.begin(), terms.end())
    {
        // Ties of equal frequency go by the NFC code points of the terms.
        std::vector<std::pair<std::string, std::uint32_t>> canonical;
        for (std::uint32_t i = 0; i < terms_.size(); ++i) canonical.emplace_back(detail::canonicalForm(terms_[i]), i);
        std::stable_sort(canonical.begin(), canonical.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        canonicalRank_.resize(terms_.size());
        // Turns the sorted list round, from rank to index into index to rank: indices in the order
        // 2, 0, 1 give the ranks {1, 2, 0}.
        for (std::uint32_t rank = 0; rank < canonical.size(); ++rank) canonicalRank_[canonical[rank].second] = rank;
    }

    std::size_t size() const { return terms_.size(); }
    const std::string& term(std::uint32_t index) const { return terms_[index]; }
    std::uint32_t canonicalRank(std::uint32_t index) const { return canonicalRank_[index]; }

    /// Indices of the query terms that are in `other`, ascending.
    std::vector<std::uint32_t> sharedWith(const std::set<std::string>& other) const
    {
        // Walks both sorted sequences once, side by side. For the query terms a, c, d and the
        // other set b, c, the walk passes b, meets c and returns {1}.
        std::vector<std::uint32_t> shared;
        auto theirs = other.begin();
        for (std::uint32_t i = 0; i < terms_.size() && theirs != other.end(); ++i) {
            while (theirs != other.end() && *theirs < terms_[i]) ++theirs;
            if (theirs != other.end() && *theirs == terms_[i]) shared.push_back(i);
        }
        return shared;
    }

private:
    std::vector<std::string> terms_;
    std::vector<std::uint32_t> canonicalRank_;
};

}  // namespace

// Returns nothing when the current file is not among the notes or could not be read. An empty
// result can also mean that a stop was requested.
std::vector<RelatedRecommendation> RelatedRecommendation::recommendations(std::string_view currentFileID,
                                                                          const LibraryDiscovery& discovery,
                                                                          const SummaryTexts& summaries,
                                                                          std::int64_t limit, std::stop_token stop)
{
    const auto current = discovery.notes.find(currentFileID);
    if (current == discovery.notes.end() || current->second.readError) return {};
    const LibraryNote& currentNote = current->second;
    const auto excluded = excludedIDs(currentFileID, discovery);

    // The spaces keep the last word of one part from joining the first word of the next.
    std::string queryText = currentNote.file.name;
    queryText += ' ';
    queryText += joined(currentNote.tags, currentNote.tags.size(), " ");
    queryText += ' ';
    queryText += summaryOf(summaries, currentFileID);
    queryText += ' ';
    queryText += currentNote.excerpt;
    const QueryTerms queryTerms(topicTerms(queryText));
    std::unordered_set<std::string> queryTags;
    for (const auto& tag : currentNote.tags) queryTags.insert(lowerCased(tag));

    std::vector<std::size_t> documentFrequency(queryTerms.size(), 0);
    std::vector<SharedWithCandidate> remembered;
    for (const auto& [fileID, note] : discovery.notes) {
        // A stop discards the partial work, because the term counts mean nothing until every note
        // has been seen.
        if (stop.stop_requested()) return {};
        if (!isCandidate(note, excluded)) continue;

        SharedWithCandidate shared{&note, {}, {}};
        // Terms stored with the note save extracting them again; a note without any has them
        // worked out from its name and excerpt.
        shared.terms = note.topicTerms.empty() ? queryTerms.sharedWith(topicTerms(note.file.name + " " + note.excerpt))
                                               : queryTerms.sharedWith(note.topicTerms);
        if (const auto summary = summaryOf(summaries, fileID); !summary.empty()) {
            const auto fromSummary = queryTerms.sharedWith(topicTerms(summary));
            std::vector<std::uint32_t> all;
            all.reserve(shared.terms.size() + fromSummary.size());
            // Both lists are ascending, as set_union requires, and an index in both is kept once:
            // {0, 2} and {2, 5} give {0, 2, 5}. So the count below rises by one per candidate,
            // however often the term occurs.
            std::set_union(shared.terms.begin(), shared.terms.end(), fromSummary.begin(), fromSummary.end(),
                           std::back_inserter(all));
            shared.terms = std::move(all);
        }
        for (const auto index : shared.terms) ++documentFrequency[index];
        if (!queryTags.empty()) {
            for (const auto& tag : note.tags) {
                // Tags are compared in lower case but kept in the candidate's spelling, which the
                // reason shows.
                if (queryTags.contains(lowerCased(tag))) shared.tags.push_back(tag);
            }
            sortCanonically(shared.tags);
        }
        if (!shared.terms.empty() || !shared.tags.empty()) remembered.push_back(std::move(shared));
    }

    // Counts all notes, the current and excluded ones too, while documentFrequency counts
    // candidates only. With the current note and one candidate, a shared term has a share of 1/2
    // and is kept.
    const double noteCount = static_cast<double>(std::max<std::size_t>(discovery.notes.size(), 1));
    std::vector<RelatedRecommendation> results;
    for (auto& candidate : remembered) {
        std::vector<std::uint32_t> kept;
        for (const auto index : candidate.terms) {
            // Of 8 notes, a term found in 5 candidates (0.625) stays and one found in 6 (0.75)
            // goes.
            if (static_cast<double>(documentFrequency[index]) / noteCount < kCommonTermShare) kept.push_back(index);
        }
        // Without a shared tag, a single remaining term is too little; two are needed.
        if (candidate.tags.empty() && kept.size() <= 1) continue;
        // Rarest terms come first, so the cuts to kScoredTerms and kReasonItems keep the most
        // distinctive ones.
        std::sort(kept.begin(), kept.end(), [&](std::uint32_t a, std::uint32_t b) {
            if (documentFrequency[a] != documentFrequency[b]) return documentFrequency[a] < documentFrequency[b];
            return queryTerms.canonicalRank(a) < queryTerms.canonicalRank(b);
        });

        double weight = 0;
        for (std::size_t i = 0; i < std::min(kScoredTerms, kept.size()); ++i) {
            // Rare terms weigh more: among 100 notes, a term in 1 candidate gives ln(51), about
            // 3.93, and one in 49 gives ln(3), about 1.10. Adding 1 inside the logarithm keeps
            // each weight above zero.
            weight += std::log(noteCount / (static_cast<double>(documentFrequency[kept[i]]) + 1) + 1);
        }
        RelatedRecommendation recommendation;
        recommendation.fileID = candidate.note->file.id;
        recommendation.score = kTagScore * static_cast<double>(candidate.tags.size()) + weight;
        if (!candidate.tags.empty()) {
            recommendation.reasons.push_back(kSharedTagsReasonPrefix + joined(candidate.tags, kReasonItems, "、"));
        }
        // A candidate kept for its tags may have no terms left, and then gets no content reason.
        if (!kept.empty()) {
            std::vector<std::string> shown;
            for (std::size_t i = 0; i < std::min(kReasonItems, kept.size()); ++i) shown.push_back(queryTerms.term(kept[i]));
            recommendation.reasons.push_back(kSharedContentReasonPrefix + joined(shown, kReasonItems, "、"));
        }
        results.push_back(std::move(recommendation));
    }
    return bestFirst(std::move(results), limit);
}

// Keyword entries stay in the running without a hit. A hit absent from the keyword list starts
// from a score of 0, so an entry already cut from that list counts here by its similarity alone.
std::vector<RelatedRecommendation> RelatedRecommendation::semanticRecommendations(
    std::vector<RelatedRecommendation> keyword, const std::vector<SemanticDocumentHit>& hits,
    std::string_view currentFileID, const LibraryDiscovery& discovery, std::int64_t limit)
{
    const auto excluded = excludedIDs(currentFileID, discovery);
    std::vector<RelatedRecommendation> entries = std::move(keyword);
    std::unordered_map<std::string, std::size_t> indexByID;
    for (std::size_t i = 0; i < entries.size(); ++i) indexByID.emplace(entries[i].fileID, i);

    for (const auto& hit : hits) {
        // A NaN score would break the ordering that bestFirst sorts by.
        if (!std::isfinite(hit.bestSimilarity) || !(hit.bestSimilarity >= kMinimumSimilarity)) continue;
        const auto note = discovery.notes.find(hit.relativePath);
        if (note == discovery.notes.end() || !isCandidate(note->second, excluded)) continue;
        // The size is the index the new entry will get. For a path already present, emplace
        // changes nothing and the slot leads to the existing entry.
        auto [slot, added] = indexByID.emplace(hit.relativePath, entries.size());
        if (added) entries.push_back(RelatedRecommendation{hit.relativePath, {}, 0});
        // Taken after push_back, which may move the entries in memory.
        auto& entry = entries[slot->second];
        entry.reasons.emplace_back(kSemanticReason);
        // A similarity of 0.8 on an entry that scored 6 gives about 10.
        entry.score = kSemanticScale * static_cast<double>(hit.bestSimilarity) + entry.score;
    }
    return bestFirst(std::move(entries), limit);
}

}  // namespace sorvane::workspace
