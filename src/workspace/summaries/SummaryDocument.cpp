/*
 * Compares and hashes document identities, compares whole summaries, and converts both to and from
 * JSON. Equality and the hash go through the same NFC form, and the two must change together or
 * hashed containers would miss equal documents. The JSON functions pass the texts on without
 * normalising them. Decoding collects the required strings first, then checks the remaining
 * values, and returns nothing at the first check that fails, so a caller never gets a half-filled
 * summary.
 */
#include "workspace/summaries/SummaryDocument.h"

#include "workspace/summaries/detail/SummaryText.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace sorvane::workspace {
namespace {

bool sameText(const std::string& a, const std::string& b)
{
    // Byte-equal texts are NFC-equal too, so the two normalisations run only when the bytes
    // differ.
    return a == b || detail::nfc(a) == detail::nfc(b);
}

const nlohmann::json* member(const nlohmann::json& object, const char* key)
{
    // The returned pointer refers into the given object, so it is usable only while that object
    // lives unchanged.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> requiredString(const nlohmann::json& object, const char* key)
{
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

bool SummaryDocument::operator==(const SummaryDocument& other) const
{
    return sameText(libraryID, other.libraryID) && sameText(relativePath, other.relativePath);
}

bool DocumentSummary::operator==(const DocumentSummary& other) const
{
    // Once presence matches, the next line can dereference both fingerprints after testing only
    // one of them.
    if (configurationFingerprint.has_value() != other.configurationFingerprint.has_value()) return false;
    if (configurationFingerprint && !sameText(*configurationFingerprint, *other.configurationFingerprint)) return false;
    return sameText(libraryID, other.libraryID) && sameText(relativePath, other.relativePath)
        && sameText(text, other.text) && origin == other.origin && sameText(contentHash, other.contentHash)
        && createdAt == other.createdAt && isStale == other.isStale;
}

nlohmann::json toJson(const SummaryDocument& document)
{
    return nlohmann::json{{"libraryID", document.libraryID}, {"relativePath", document.relativePath}};
}

std::optional<SummaryDocument> summaryDocumentFromJson(const nlohmann::json& json)
{
    if (!json.is_object()) return std::nullopt;
    auto libraryID = requiredString(json, "libraryID");
    auto relativePath = requiredString(json, "relativePath");
    if (!libraryID || !relativePath) return std::nullopt;
    return SummaryDocument{std::move(*libraryID), std::move(*relativePath)};
}

nlohmann::json toJson(const DocumentSummary& summary)
{
    nlohmann::json json{
        {"libraryID", summary.libraryID},
        {"relativePath", summary.relativePath},
        {"text", summary.text},
        {"origin", rawValue(summary.origin)},
        {"contentHash", summary.contentHash},
        {"createdAt", summary.createdAt.secondsSince2001},
        {"isStale", summary.isStale},
    };
    // The key is written only when there is a value, so an absent fingerprint comes back as absent
    // when the result is decoded.
    if (summary.configurationFingerprint) json["configurationFingerprint"] = *summary.configurationFingerprint;
    return json;
}

std::optional<DocumentSummary> documentSummaryFromJson(const nlohmann::json& json)
{
    if (!json.is_object()) return std::nullopt;
    DocumentSummary summary;
    auto libraryID = requiredString(json, "libraryID");
    auto relativePath = requiredString(json, "relativePath");
    auto text = requiredString(json, "text");
    auto originText = requiredString(json, "origin");
    auto contentHash = requiredString(json, "contentHash");
    if (!libraryID || !relativePath || !text || !originText || !contentHash) return std::nullopt;
    // An unknown origin fails the decoding here, which keeps the struct's default of localModel
    // from standing in for it.
    auto origin = summaryOriginFromRaw(*originText);
    if (!origin) return std::nullopt;

    const nlohmann::json* fingerprint = member(json, "configurationFingerprint");
    if (fingerprint && !fingerprint->is_null()) {
        if (!fingerprint->is_string()) return std::nullopt;
        summary.configurationFingerprint = fingerprint->get<std::string>();
    }
    const nlohmann::json* createdAt = member(json, "createdAt");
    // Whole numbers pass as well as fractions: 5 and 5.0 both read as 5.0 seconds below.
    if (!createdAt || !createdAt->is_number()) return std::nullopt;
    const nlohmann::json* isStale = member(json, "isStale");
    if (!isStale || !isStale->is_boolean()) return std::nullopt;

    summary.libraryID = std::move(*libraryID);
    summary.relativePath = std::move(*relativePath);
    summary.text = std::move(*text);
    summary.origin = *origin;
    summary.contentHash = std::move(*contentHash);
    summary.createdAt = SummaryTimestamp{createdAt->get<double>()};
    summary.isStale = isStale->get<bool>();
    return summary;
}

}  // namespace sorvane::workspace

std::size_t std::hash<sorvane::workspace::SummaryDocument>::operator()(
    const sorvane::workspace::SummaryDocument& document) const
{
    using sorvane::workspace::detail::nfc;
    std::size_t seed = std::hash<std::string>{}(nfc(document.libraryID));
    // The second hash is mixed with shifted copies of the first, so the order of the fields
    // counts: library "a" with path "b" normally hashes apart from library "b" with path "a".
    return seed ^ (std::hash<std::string>{}(nfc(document.relativePath)) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
