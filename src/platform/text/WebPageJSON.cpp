/*
 * Parses JSON text and, if that fails, rewrites escapes of unpaired surrogates and parses once
 * more. The repair copies everything else unchanged, so other syntax errors still make the second
 * parse fail. Parsing runs without exceptions: failure shows as a discarded value, which callers
 * receive as null.
 */
#include "platform/text/WebPageJSON.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::platform {

namespace {

// The code unit of the \uXXXX escape at `at` (the backslash), if there is one.
std::optional<std::uint32_t> escapedUnit(std::string_view text, std::size_t at)
{
    // The size test comes first, so `at` may lie past the end, as it can when the second half of a
    // pair is looked for.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
    }
    return unit;
}

bool isHigh(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

nlohmann::json parseWebPageJSON(std::string_view text)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_discarded()) return value;
    // A backslash only ever stands inside a string of JSON text, and starts
    // an escape of two characters or of six.
    std::string repaired;
    repaired.reserve(text.size());
    bool changed = false;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            repaired += text[at++];
            continue;
        }
        const auto unit = escapedUnit(text, at);
        if (!unit) {
            repaired.append(text.substr(at, 2));
            at += 2;
            continue;
        }
        if (isHigh(*unit)) {
            if (const auto next = escapedUnit(text, at + 6); next && isLow(*next)) {
                repaired.append(text.substr(at, 12));
                at += 12;
                continue;
            }
        }
        if (isHigh(*unit) || isLow(*unit)) {
            repaired += "\\ufffd";
            changed = true;
        } else {
            repaired.append(text.substr(at, 6));
        }
        at += 6;
    }
    // Without a replacement the text is the same and would fail again.
    if (!changed) return nullptr;
    value = nlohmann::json::parse(repaired, nullptr, false);
    return value.is_discarded() ? nlohmann::json() : value;
}

}  // namespace sorvane::platform
