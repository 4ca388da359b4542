#pragma once

#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/semantic/SemanticIndexValues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// One-sentence summaries of documents, by file id; documents without one
/// have no entry.
using SummaryTexts = std::map<std::string, std::string, std::less<>>;

/// A note suggested to read after the current one, with the reasons shown to
/// the user. A plain value, identified by `fileID`; computed, never stored.
struct RelatedRecommendation {
    std::string fileID;
    /// "共同标签：…", then "共同内容：…", then one "本地语义相近" per semantic hit.
    std::vector<std::string> reasons;
    /// Higher is better.
    double score = 0;

    bool operator==(const RelatedRecommendation&) const = default;

    /// The readable documents of `discovery` that share tags or rare topic
    /// terms with the note `currentFileID`, best first, at most max(limit, 0).
    /// A shared tag counts 6; shared terms count by rarity across the
    /// library, and terms that three quarters of the notes share are
    /// ignored. The note itself and every note it links to or that links to
    /// it are never suggested. Empty when the current note is unknown or
    /// unreadable, or once `stop` is requested (checked once per note; never
    /// a partial ranking). Pure; any thread.
    static std::vector<RelatedRecommendation> recommendations(std::string_view currentFileID,
                                                              const LibraryDiscovery& discovery,
                                                              const SummaryTexts& summaries, std::int64_t limit,
                                                              std::stop_token stop = {});

    /// Merges semantic hits for the current note into `keyword` (normally
    /// the result above): each hit of similarity at least 0.65 for a
    /// readable document that is not excluded adds 5 times its similarity to
    /// that document's entry, or makes a new one, with the reason
    /// "本地语义相近". Returns all entries best first, at most max(limit, 0).
    /// Pure; any thread.
    static std::vector<RelatedRecommendation> semanticRecommendations(std::vector<RelatedRecommendation> keyword,
                                                                      const std::vector<SemanticDocumentHit>& hits,
                                                                      std::string_view currentFileID,
                                                                      const LibraryDiscovery& discovery,
                                                                      std::int64_t limit);
};

inline constexpr const char* kSharedTagsReasonPrefix = "共同标签：";
inline constexpr const char* kSharedContentReasonPrefix = "共同内容：";
inline constexpr const char* kSemanticReason = "本地语义相近";

}  // namespace sorvane::workspace
