#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace sorvane::editor {

// ---- Messages of the editor page ---------------------------------------------
//
// The page posts bare strings ("dirty", "ready", "cancel", "error: ...") or
// objects with a string "kind" to the handler "mdEditorHost". Each accepted
// body becomes one of the values below; malformed ones are dropped without a
// trace.

struct DirtyMessage {
    bool operator==(const DirtyMessage&) const = default;
};
struct ReadyMessage {
    bool operator==(const ReadyMessage&) const = default;
};
struct CancelMessage {
    bool operator==(const CancelMessage&) const = default;
};
/// An uncaught script error; `body` is the whole message, "error:" included.
struct ScriptErrorMessage {
    std::string body;
    bool operator==(const ScriptErrorMessage&) const = default;
};
struct CopyCodeMessage {
    std::string value;
    bool operator==(const CopyCodeMessage&) const = default;
};
struct FormattingStateMessage {
    int heading = 0;  ///< 0 to 6
    std::set<std::string> commands;
    bool operator==(const FormattingStateMessage&) const = default;
};
struct FindResultMessage {
    std::int64_t index = 0;  ///< 1-based, 0 for none
    std::int64_t total = 0;
    bool operator==(const FindResultMessage&) const = default;
};
/// An image pasted over the source range [from, to), in the bundle's own
/// offsets (handed back to it unchanged).
struct PasteImageMessage {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const PasteImageMessage&) const = default;
};
struct ImageClickMessage {
    std::string src;  ///< the resolved address, usually md-asset:
    bool operator==(const ImageClickMessage&) const = default;
};
struct TableContextMenuMessage {
    std::string token;
    bool canInsertRowAbove = false;
    bool canDuplicateRow = false;
    bool canDeleteRow = false;
    bool canDeleteColumn = false;
    bool showsDuplicateRow = false;
    bool operator==(const TableContextMenuMessage&) const = default;
};
struct TablePopupMessage {
    std::string markdown;
    bool operator==(const TablePopupMessage&) const = default;
};

using EditorMessage =
    std::variant<DirtyMessage, ReadyMessage, CancelMessage, ScriptErrorMessage, CopyCodeMessage,
                 FormattingStateMessage, FindResultMessage, PasteImageMessage, ImageClickMessage,
                 TableContextMenuMessage, TablePopupMessage>;

/// The message a body stands for, or nothing. Integers must be whole
/// numbers (a double such as 3.0 counts); a heading must lie in 0...6 and
/// the commands be an array of strings; the table menu's flags are numbers
/// or booleans read as booleans, anything else false; paste offsets are any
/// numbers, truncated. Any thread.
std::optional<EditorMessage> parseEditorMessage(const nlohmann::json& body);

/// The log line of a script error: "Markdown editor JavaScript error: " and
/// the body, cut to 4 KiB and with line breaks written as "\n", so the page
/// cannot forge further log lines. Valid UTF-8.
std::string scriptErrorLogLine(std::string_view body);

}  // namespace sorvane::editor
