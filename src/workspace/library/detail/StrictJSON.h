#pragma once

#include "workspace/library/StoredDocumentError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane::workspace::detail {

/// Thrown by StrictJSONField on the first value it rejects; decodeStrictly
/// turns it into the result, so it never leaves the decoder.
struct StrictJSONFailure {
    StoredDocumentError error;
};

/// One value of a document being decoded, with its path from the root.
/// Every accessor checks the JSON type itself: nlohmann's conversions would
/// turn 1.5 into an integer 1 and a number into a boolean.
class StrictJSONField {
public:
    StrictJSONField(const nlohmann::json& value, std::string path) : value_(&value), path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    const nlohmann::json& json() const { return *value_; }

    /// The member `key` of this object; fails when this is no object or the member is absent.
    StrictJSONField member(std::string_view key) const;
    /// The member when present and not null.
    std::optional<StrictJSONField> optionalMember(std::string_view key) const;

    const nlohmann::json::object_t& object() const;
    const nlohmann::json::array_t& array() const;
    /// The element at `index` of an array already checked with array().
    StrictJSONField element(std::size_t index) const;
    /// The member value `key` of an object already checked with object().
    StrictJSONField value(const std::string& key) const;

    std::string string() const;
    /// A JSON integer within the signed 64-bit range.
    std::int64_t integer() const;
    /// Any finite JSON number.
    double number() const;
    bool boolean() const;

    [[noreturn]] void fail(StoredDocumentError::Reason reason) const;

private:
    const nlohmann::json* value_;
    std::string path_;
};

/// Runs `decode` (which reads through StrictJSONField) and gives its value,
/// or the first failure.
template <class Decode>
auto decodeStrictly(Decode&& decode) -> StoredDocumentResult<decltype(decode())>
{
    try {
        return decode();
    } catch (const StrictJSONFailure& failure) {
        return failure.error;
    }
}

/// Parses UTF-8 JSON text, then decodes it; text that is not JSON fails as
/// `malformed` with an empty key.
template <class Decode>
auto decodeStrictlyFromText(std::string_view text, Decode&& decode) -> StoredDocumentResult<decltype(decode(nlohmann::json{}))>
{
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded()) return StoredDocumentError{StoredDocumentError::Reason::malformed, {}};
    return decodeStrictly([&] { return decode(document); });
}

}  // namespace sorvane::workspace::detail
