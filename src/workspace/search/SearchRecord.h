#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// A point in time as seconds since 1970-01-01 00:00 UTC in a double, the
/// form the index stores, so values round-trip through the database exactly.
using SearchTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline double secondsSince1970(SearchTime time) { return time.time_since_epoch().count(); }
inline SearchTime searchTimeFromSeconds(double seconds) { return SearchTime(std::chrono::duration<double>(seconds)); }
/// The start of year 1, used for rows without keys.
inline SearchTime distantPast() { return searchTimeFromSeconds(-62135596800.0); }

// ---- Record kind ------------------------------------------------------------

enum class SearchRecordKind { document, image, video, other };

inline constexpr std::array<SearchRecordKind, 4> kAllSearchRecordKinds = {
    SearchRecordKind::document, SearchRecordKind::image, SearchRecordKind::video, SearchRecordKind::other};

/// "document", "image", "video", "other".
std::string_view rawValue(SearchRecordKind kind);
/// The kind of an exact raw text; nothing for any other text.
std::optional<SearchRecordKind> searchRecordKindFromRaw(std::string_view raw);

// ---- Segments and records -----------------------------------------------------

/// A time-coded piece of a record's text, e.g. text seen in a video around a
/// second. A zero second equals itself whatever its sign.
struct SearchRecordSegment {
    std::string text;
    std::optional<double> startSecond;
    bool operator==(const SearchRecordSegment&) const = default;
};

/// JSON as an object with "text" and, when present, "startSecond".
void to_json(nlohmann::json& json, const SearchRecordSegment& segment);
void from_json(const nlohmann::json& json, SearchRecordSegment& segment);

/// Segments as a JSON array (non-ASCII written as UTF-8, ill-formed bytes
/// replaced); nothing for an absent or empty list.
std::optional<std::string> encodeSegmentsJSON(const std::optional<std::vector<SearchRecordSegment>>& segments);
/// The segments of a stored JSON array; nothing when it does not decode.
std::optional<std::vector<SearchRecordSegment>> decodeSegmentsJSON(std::string_view json);
/// `text` as encodeSegmentsJSON writes it inside a string (quotes,
/// backslashes and control characters escaped), without the quotes.
std::string segmentsJSONStringContent(std::string_view text);

/// The record both indexes take for one library file.
struct SearchRecord {
    std::string id;
    std::string relativePath;
    std::string title;
    std::string body;
    std::string summary;
    SearchRecordKind kind = SearchRecordKind::document;
    SearchTime modifiedAt;
    std::string contentHash;
    std::optional<std::vector<SearchRecordSegment>> segments;
    bool operator==(const SearchRecord&) const = default;
};

}  // namespace sorvane::workspace
