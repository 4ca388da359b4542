#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sorvane::preview {

// ---- Messages from the page ---------------------------------------------------
//
// The page posts objects with a string field "kind" to the script message
// handler "velmoraHost". Each accepted kind becomes one of the values below;
// anything else is dropped without a trace.

/// The keyboard scroll commands the page asks for.
enum class ScrollCommand { lineUp, lineDown, pageUp, pageDown };

struct TaskCheckboxMessage {
    std::int64_t line = 0;  ///< 1-based source line
    bool checked = false;
    bool operator==(const TaskCheckboxMessage&) const = default;
};
struct HeightMessage {
    double value = 0;  ///< page pixels, as the page measured it
    bool operator==(const HeightMessage&) const = default;
};
struct PointerPositionMessage {
    double value = 0;  ///< page y of the pointer
    bool operator==(const PointerPositionMessage&) const = default;
};
struct LinkContextMenuMessage {
    std::string url;
    bool operator==(const LinkContextMenuMessage&) const = default;
};
struct ScrollPositionMessage {
    double value = 0;
    bool operator==(const ScrollPositionMessage&) const = default;
};
struct LogMessage {
    std::string message;
    bool operator==(const LogMessage&) const = default;
};
struct MermaidHoverMessage {
    bool value = false;
    bool operator==(const MermaidHoverMessage&) const = default;
};
struct MermaidPopupMessage {
    std::string svg;
    std::optional<std::string> sectionTitle;
    bool operator==(const MermaidPopupMessage&) const = default;
};
struct TablePopupMessage {
    std::string markdown;  ///< the table's outer HTML, despite the name
    std::optional<std::string> title;
    bool operator==(const TablePopupMessage&) const = default;
};
struct CopyCodeMessage {
    std::string value;
    bool operator==(const CopyCodeMessage&) const = default;
};
struct ScrollMessage {
    ScrollCommand command = ScrollCommand::lineDown;
    bool operator==(const ScrollMessage&) const = default;
};

using HostMessage = std::variant<TaskCheckboxMessage, HeightMessage, PointerPositionMessage, LinkContextMenuMessage,
                                 ScrollPositionMessage, LogMessage, MermaidHoverMessage, MermaidPopupMessage,
                                 TablePopupMessage, CopyCodeMessage, ScrollMessage>;

/// The message a page body stands for, checked field by field (a task line
/// must be a whole number of at least 1, "checked" a boolean, a link URL a
/// valid absolute URI, a Mermaid svg non-empty, ...); nothing for a body
/// that is not an object, an unknown kind or a failed check. Any thread.
std::optional<HostMessage> parseHostMessage(const nlohmann::json& body);

}  // namespace sorvane::preview
