#pragma once

#include "workspace/summaries/SummaryOrigin.h"
#include "workspace/summaries/SummaryTimestamp.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::workspace {

// Texts here compare and hash by canonical equivalence (their NFC forms), so
// a path spelt with a precomposed letter and one spelt with a base letter and
// a combining mark name the same document. Digests elsewhere are taken over
// the exact bytes.

/// The identity of one summarised document: its library and its path
/// relative to the library's root folder.
struct SummaryDocument {
    std::string libraryID;
    std::string relativePath;

    bool operator==(const SummaryDocument& other) const;
};

/// One summary of one document. Only `isStale` changes after construction.
struct DocumentSummary {
    std::string libraryID;
    std::string relativePath;
    std::string text;
    SummaryOrigin origin = SummaryOrigin::localModel;
    /// Lower-case hex SHA-256 of the document text the summary was made from.
    std::string contentHash;
    /// The fingerprint of the configuration that produced the text, if recorded.
    std::optional<std::string> configurationFingerprint;
    SummaryTimestamp createdAt;
    bool isStale = false;

    SummaryDocument document() const { return {libraryID, relativePath}; }

    bool operator==(const DocumentSummary& other) const;
};

// ---- JSON forms ---------------------------------------------------------------
// Decoding ignores unknown keys and fails as a whole (nothing) when a required
// key is missing, a value has the wrong JSON type or "origin" is unknown.

nlohmann::json toJson(const SummaryDocument& document);
std::optional<SummaryDocument> summaryDocumentFromJson(const nlohmann::json& json);

/// "configurationFingerprint" is left out when absent; "createdAt" is the
/// seconds since 2001 as a number.
nlohmann::json toJson(const DocumentSummary& summary);
/// A missing or null "configurationFingerprint" reads as absent.
std::optional<DocumentSummary> documentSummaryFromJson(const nlohmann::json& json);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::SummaryDocument> {
    std::size_t operator()(const sorvane::workspace::SummaryDocument& document) const;
};
