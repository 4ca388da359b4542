/*
 * Turns the untyped JSON bodies posted by the page into typed values, or into nothing when a
 * required part is missing or has the wrong type. Bare strings and objects take separate paths;
 * objects are told apart by "kind", and each branch checks its fields before it builds the
 * message. Text taken from a body goes through sanitizeUtf8 before it is stored. A script error
 * has a second stage, in which its stored body is cut and escaped into one log line. No state is
 * kept between calls.
 */
#include "editor/core/EditorMessage.h"

#include "platform/text/Utf8.h"

#include <cmath>
#include <limits>

namespace sorvane::editor {
namespace {

// The bound of 9.0e15 lies just below 2^53, where doubles still represent whole numbers exactly,
// and it keeps the cast in range; an out-of-range cast would be undefined behaviour. 3.0 gives 3,
// while 3.5, an infinity or the text "3" gives nothing.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Differs from wholeNumber only in accepting fractions, which are cut toward zero: 7.9 gives 7 and
// -7.9 gives -7.
std::optional<std::int64_t> truncatedNumber(const nlohmann::json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(std::trunc(d));
    }
    return std::nullopt;
}

// The pointer borrows from `object`, so it must not outlive it. A key that holds JSON null still
// yields a pointer, which is why callers check the type as well.
const nlohmann::json* field(const nlohmann::json& object, const char* name)
{
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* name)
{
    const auto* value = field(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return platform::sanitizeUtf8(value->get<std::string>());
}

// A missing key or an unexpected type such as the text "true" reads as false, so a flag alone
// never causes a message to be rejected.
bool flag(const nlohmann::json& object, const char* name)
{
    const auto* value = field(object, name);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number()) return value->get<double>() != 0;
    return false;
}

std::optional<EditorMessage> parseString(const std::string& body)
{
    if (body == "dirty") return DirtyMessage{};
    if (body == "ready") return ReadyMessage{};
    if (body == "cancel") return CancelMessage{};
    // Matched by prefix because the error text follows the colon; the three words above must match
    // exactly, including case.
    if (body.starts_with("error:")) return ScriptErrorMessage{platform::sanitizeUtf8(body)};
    return std::nullopt;
}

}  // namespace

std::optional<EditorMessage> parseEditorMessage(const nlohmann::json& body)
{
    if (body.is_string()) return parseString(body.get<std::string>());
    if (!body.is_object()) return std::nullopt;
    const auto kind = stringField(body, "kind");
    if (!kind) return std::nullopt;

    if (*kind == "copyCode") {
        auto value = stringField(body, "value");
        if (!value) return std::nullopt;
        return CopyCodeMessage{std::move(*value)};
    }
    if (*kind == "formattingState") {
        const auto* heading = field(body, "heading");
        const auto* commands = field(body, "commands");
        if (!heading || !commands || !commands->is_array()) return std::nullopt;
        const auto level = wholeNumber(*heading);
        // The range is checked on the 64-bit value, before the narrowing cast to int below.
        if (!level || *level < 0 || *level > 6) return std::nullopt;
        FormattingStateMessage message{static_cast<int>(*level), {}};
        // One entry that is not a string rejects the whole message rather than being skipped. The
        // set drops duplicates and the order of the array.
        for (const auto& command : *commands) {
            if (!command.is_string()) return std::nullopt;
            message.commands.insert(platform::sanitizeUtf8(command.get<std::string>()));
        }
        return message;
    }
    if (*kind == "findResult") {
        const auto* index = field(body, "index");
        const auto* total = field(body, "total");
        if (!index || !total) return std::nullopt;
        // Only wholeness is checked here; the session rejects negative or inconsistent counts
        // before it reports them.
        const auto i = wholeNumber(*index), t = wholeNumber(*total);
        if (!i || !t) return std::nullopt;
        return FindResultMessage{*i, *t};
    }
    if (*kind == "pasteImage") {
        const auto* from = field(body, "from");
        const auto* to = field(body, "to");
        if (!from || !to) return std::nullopt;
        const auto f = truncatedNumber(*from), t = truncatedNumber(*to);
        if (!f || !t) return std::nullopt;
        return PasteImageMessage{*f, *t};
    }
    if (*kind == "imageClick") {
        auto src = stringField(body, "src");
        if (!src) return std::nullopt;
        return ImageClickMessage{std::move(*src)};
    }
    if (*kind == "tableContextMenu") {
        auto token = stringField(body, "token");
        if (!token) return std::nullopt;
        return TableContextMenuMessage{std::move(*token),        flag(body, "canInsertRowAbove"),
                                       flag(body, "canDuplicateRow"), flag(body, "canDeleteRow"),
                                       flag(body, "canDeleteColumn"), flag(body, "showsDuplicateRow")};
    }
    if (*kind == "tablePopup") {
        auto markdown = stringField(body, "markdown");
        if (!markdown) return std::nullopt;
        return TablePopupMessage{std::move(*markdown)};
    }
    return std::nullopt;
}

std::string scriptErrorLogLine(std::string_view body)
{
    constexpr std::size_t kLimit = 4096;
    // UTF-8 characters take at most four bytes, so the spare four let a character that straddles
    // the limit arrive whole. Slicing before sanitising also bounds the work for a huge body.
    std::string text = platform::sanitizeUtf8(body.substr(0, std::min(body.size(), kLimit + 4)));
    std::string out = "Markdown editor JavaScript error: ";
    std::size_t kept = 0;
    // `kept` counts bytes before escaping, so a line break costs one although two are written. A
    // character begun below the limit is copied whole: with 4095 bytes kept, a three-byte
    // character still goes in and the loop ends at 4098.
    for (std::size_t i = 0; i < text.size() && kept < kLimit;) {
        const std::size_t length = platform::utf8SequenceLength(static_cast<unsigned char>(text[i]));
        const std::string_view piece(text.data() + i, std::min(length, text.size() - i));
        if (piece == "\n")
            out += "\\n";
        else if (piece == "\r")
            out += "\\r";
        else
            out += piece;
        i += piece.size();
        kept += piece.size();
    }
    if (body.size() > kLimit) out += "…";
    return out;
}

}  // namespace sorvane::editor
