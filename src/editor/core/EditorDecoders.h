#pragma once

#include "preview/interaction/core/FindResult.h"
#include "preview/interaction/core/ScriptAnswers.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor {

/// The JSON text the page hands over (an answer or a message body) as a
/// value: null when it is no JSON. The page's strings are UTF-16 and may hold
/// half of a surrogate pair, which its JSON writes as a lone escape; each
/// such half reads as U+FFFD, so the rest of the text still arrives.
nlohmann::json parseEditorJSON(std::string_view json);

// ---- Answers of page calls -----------------------------------------------------
//
// Results of script calls into the editor page, as JSON (a failed call or a
// missing editor arrives as null). Each decoder gives a fixed default for any
// other shape, so callers get a value in every case. Whole-number doubles
// count as integers. Pure; any thread.

/// The text when the answer is a string (invalid UTF-8 becomes U+FFFD).
std::optional<std::string> decodeEditorString(const nlohmann::json& answer);

/// The integer, else 0.
std::int64_t decodeEditorInteger(const nlohmann::json& answer);

/// The string, else "none".
std::string decodeEditorStyleName(const nlohmann::json& answer);

/// The boolean; false for anything else.
bool decodeEditorBoolean(const nlohmann::json& answer);

struct EditorLinkSelection {
    std::string text;
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const EditorLinkSelection&) const = default;
};

/// An object with a string "text" and integer "from" and "to", else nothing.
std::optional<EditorLinkSelection> decodeEditorLinkSelection(const nlohmann::json& answer);

/// From an object with integer "index" and "total" (no positions: the
/// editor page reports none), else 0 of 0.
preview::interaction::FindResult decodeEditorFindResult(const nlohmann::json& answer);

/// A reading position from { position: number, gap: number }, as the
/// preview's answers are read; else nothing.
std::optional<preview::interaction::SourceScrollAnchor> decodeEditorScrollAnchor(const nlohmann::json& answer);

}  // namespace sorvane::editor
