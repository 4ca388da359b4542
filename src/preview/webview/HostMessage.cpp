/*
 * Turns the JSON body of a page message into a typed HostMessage. parseHostMessage reads the kind
 * first, then takes the branch for that kind, which fetches its fields through small helpers that
 * answer nothing for an absent or wrongly typed field. A failed check on a required field ends the
 * parse with nothing, so the caller gets a complete message or none.
 */
#include "preview/webview/HostMessage.h"

#include <glib.h>

#include <cmath>

namespace sorvane::preview {
namespace {

// Integers and fractions both count as numbers here and come back as double; a value that is not
// finite is treated like a missing field.
std::optional<double> number(const nlohmann::json& body, const char* field) {
    auto found = body.find(field);
    if (found == body.end() || !found->is_number()) return std::nullopt;
    double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::string> string(const nlohmann::json& body, const char* field) {
    auto found = body.find(field);
    if (found == body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<ScrollCommand> scrollCommand(std::string_view name) {
    if (name == "lineUp") return ScrollCommand::lineUp;
    if (name == "lineDown") return ScrollCommand::lineDown;
    if (name == "pageUp") return ScrollCommand::pageUp;
    if (name == "pageDown") return ScrollCommand::pageDown;
    return std::nullopt;
}

}  // namespace

std::optional<HostMessage> parseHostMessage(const nlohmann::json& body) {
    if (!body.is_object()) return std::nullopt;
    auto kind = string(body, "kind");
    if (!kind) return std::nullopt;

    if (*kind == "taskCheckbox") {
        auto line = number(body, "line");
        auto checked = body.find("checked");
        if (!line || *line < 1 || std::floor(*line) != *line || *line > 9.0e15) return std::nullopt;
        if (checked == body.end() || !checked->is_boolean()) return std::nullopt;
        return TaskCheckboxMessage{static_cast<std::int64_t>(*line), checked->get<bool>()};
    }
    if (*kind == "height") {
        if (auto value = number(body, "value")) return HeightMessage{*value};
        return std::nullopt;
    }
    if (*kind == "pointerPosition") {
        if (auto value = number(body, "value")) return PointerPositionMessage{*value};
        return std::nullopt;
    }
    if (*kind == "linkContextMenu") {
        auto url = string(body, "url");
        // Needs a scheme, so a relative link such as "notes.md" is dropped.
        if (!url || !g_uri_is_valid(url->c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
        return LinkContextMenuMessage{*url};
    }
    if (*kind == "scrollPosition") {
        if (auto value = number(body, "value")) return ScrollPositionMessage{*value};
        return std::nullopt;
    }
    if (*kind == "log") {
        if (auto message = string(body, "message")) return LogMessage{*message};
        return std::nullopt;
    }
    if (*kind == "mermaidHover") {
        auto value = body.find("value");
        if (value == body.end()) return std::nullopt;
        if (value->is_boolean()) return MermaidHoverMessage{value->get<bool>()};
        // Accepts a number in place of a boolean: 0 means false, 1 or another nonzero value true.
        if (value->is_number()) return MermaidHoverMessage{value->get<double>() != 0};
        return std::nullopt;
    }
    if (*kind == "mermaidPopup") {
        auto svg = string(body, "svg");
        if (!svg || svg->empty()) return std::nullopt;
        // A missing or non-string title does not reject the message; it only leaves the title
        // unset.
        return MermaidPopupMessage{*svg, string(body, "sectionTitle")};
    }
    if (*kind == "tablePopup") {
        auto markdown = string(body, "markdown");
        // Unlike the svg above, an empty string passes.
        if (!markdown) return std::nullopt;
        return TablePopupMessage{*markdown, string(body, "title")};
    }
    if (*kind == "copyCode") {
        if (auto value = string(body, "value")) return CopyCodeMessage{*value};
        return std::nullopt;
    }
    if (*kind == "scroll") {
        auto name = string(body, "value");
        if (!name) return std::nullopt;
        if (auto command = scrollCommand(*name)) return ScrollMessage{*command};
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace sorvane::preview
