#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor {

// ---- Calls into the editor page --------------------------------------------------
//
// Script expressions the application evaluates in the editor page. Each is
// guarded by window.__mdEditor (or __mdLoadEditor), so it yields a harmless
// value while no editor exists; every text goes in as a script literal.

/// True when the text holds a fenced block whose info string starts with
/// the word "mermaid" (any case, up to three columns of indentation).
bool needsMermaid(std::string_view markdown);

/// How a document is shown in the editor's web view.
enum class EditorLoadKind {
    inPlace,  ///< call __mdLoadEditor on the live page
    rebuild,  ///< build and load a whole new page
};

/// In place when the loaded page has reported "ready" and either holds the
/// Mermaid library or the text needs none; a rebuild otherwise.
EditorLoadKind decideEditorLoad(bool hasLoadedEditorPage, bool pageSupportsMermaid, bool textNeedsMermaid);

/// "window.__mdLoadEditor && window.__mdLoadEditor(<markdown>, <base>)" with
/// the base folder's asset address, or the empty text without one.
std::string loadEditorCall(std::string_view markdown, const std::optional<std::filesystem::path>& baseFolder);

std::string execCall(std::string_view command);
std::string setListStyleCall(std::string_view style);
std::string setBlockStyleCall(std::string_view style, std::string_view language);
std::string replaceMarkdownCall(std::string_view markdown);
/// Nothing for a line below 1.
std::optional<std::string> scrollToSourceLineCall(std::int64_t line);
std::string focusCall();
std::string performTableContextActionCall(std::string_view token, std::string_view action);
std::string getMarkdownCall();
std::string getScrollAnchorCall();
/// The page's reading position for the preview: getScrollAnchor's, except
/// that at the page's very top it counts as above the first block (a gap of
/// at least a pixel), since the preview pads its top differently and would
/// otherwise stop at its first block, short of the top. Null without an editor.
std::string readingAnchorCall();
/// The text for leaving the editor together with its reading position:
/// `{ changes, anchor, markdown }`, where `markdown` is null when the page's
/// count of typed changes is still `knownChanges` (the text is the one the
/// host last knew); a negative count always asks for the text. Null without
/// an editor.
std::string exitFetchCall(std::int64_t knownChanges);
std::string getHeadingLevelCall();
std::string getListStyleCall();
std::string getBlockStyleCall();
std::string getLinkSelectionCall();
std::string insertLinkFromPopoverCall(std::string_view text, std::string_view url, std::int64_t from,
                                      std::int64_t to);
/// An immediately invoked function: false without an editor, else
/// insertTextAt(...) and true.
std::string insertTextAtCall(std::string_view text, std::int64_t from, std::int64_t to);
std::string findCall(std::string_view query, bool backwards, bool beginsWith);

/// The body of the asynchronous scroll hand-over call; its arguments are
/// progress (0...1), sourcePosition (or null) and sourceGap.
inline constexpr std::string_view kSetScrollPositionBody =
    "if (!window.__mdEditor) return false;\n"
    "return await window.__mdEditor.setScrollPosition(progress, sourcePosition, sourceGap);";

}  // namespace sorvane::editor
