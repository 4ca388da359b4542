/*
 * Supplies what the stores share: typed reads and binary writes built on the virtual object and
 * set, plus the helpers that normalise and apply a change. A typed read fetches the raw value
 * once, checks its JSON type and converts that copy. A write is normalised first and then applied,
 * and the result of applying it tells the store whether something changed.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/defaults/detail/DefaultsValues.h"

#include <glib.h>

#include <cmath>
#include <limits>

namespace sorvane::platform {
namespace {
constexpr const char* kDataTag = "$data";
}

namespace detail {

nlohmann::json normalizedValue(const nlohmann::json& value) {
    // Round trip through text with bad UTF-8 replaced, so that what a store
    // holds in memory is exactly what it would read back from its file.
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Parsing without exceptions. NaN was dumped as null, so it comes back as null and later
    // counts as a removal.
    return nlohmann::json::parse(text, nullptr, false);
}

std::string normalizedKey(std::string_view key) {
    // The key travels as a JSON string, so its bad bytes are replaced by the same rule as those in
    // values.
    return normalizedValue(nlohmann::json(std::string(key))).get<std::string>();
}

}  // namespace detail

std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integerValue(std::string_view key) const {
    auto value = object(key);
    if (!value) return std::nullopt;
    // The library counts unsigned numbers as integers too, hence the second test. Parsing stores
    // non-negative integers as unsigned, so a saved 5 takes the next branch and a saved -5 this
    // one.
    if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) {
        // Truncating before the range test drops the fraction towards zero: -2.7 becomes -2.
        double number = std::trunc(value->get<double>());
        // 2^63 itself does not fit; every double below it does.
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_number()) return std::nullopt;
    // Integers convert as well, but beyond 2^53 they may round: 9007199254740993 reads as
    // 9007199254740992.
    return value->get<double>();
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::vector<std::uint8_t>> UserDefaults::dataValue(std::string_view key) const {
    auto value = object(key);
    // Exactly one member is required, so an ordinary object that has the tag among other keys is
    // not taken for data.
    if (!value || !value->is_object() || value->size() != 1) return std::nullopt;
    auto encoded = value->find(kDataTag);
    if (encoded == value->end() || !encoded->is_string()) return std::nullopt;
    const auto& text = encoded->get_ref<const std::string&>();
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::vector<std::uint8_t> result(bytes, bytes + length);
    g_free(bytes);
    return result;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayValue(std::string_view key) const {
    auto value = object(key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> result;
    result.reserve(value->size());
    for (const auto& element : *value) {
        // One element of another type rejects the whole array rather than returning a shortened
        // list.
        if (!element.is_string()) return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

void UserDefaults::setData(std::string_view key, const std::vector<std::uint8_t>& bytes) {
    gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
    // The inner pair starts with a string, so the library builds an object with one member; a
    // single pair of braces would build a two-element array.
    nlohmann::json value = {{kDataTag, std::string(encoded)}};
    g_free(encoded);
    set(key, std::move(value));
}

}  // namespace sorvane::platform

namespace sorvane::platform::detail {

// Returns true only when values was really altered, which is what callers use to decide on
// signals. Null means removal and is never stored at the top level.
bool applyChange(nlohmann::json& values, const std::string& key, const nlohmann::json& value) {
    auto existing = values.find(key);
    if (value.is_null()) {
        if (existing == values.end()) return false;
        values.erase(existing);
        return true;
    }
    // Numbers compare by value across types, so setting 1.0 over a stored 1 counts as no change
    // and leaves the 1 in place.
    if (existing != values.end() && *existing == value) return false;
    values[key] = value;
    return true;
}

}  // namespace sorvane::platform::detail
