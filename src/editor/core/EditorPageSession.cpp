/*
 * Tracks which page the web view holds and whether it can take a document in place, and turns page
 * messages into calls on the window's handlers. A rebuild clears the loaded flag; the host must
 * then report pageCommitted before a "ready" is believed, and that "ready" makes later in-place
 * loads possible. An in-place load leaves these flags alone, and the host reports its failure
 * through inPlaceLoadFailed.
 */
#include "editor/core/EditorPageSession.h"

#include "preview/core/AssetURLs.h"

#include <type_traits>

namespace sorvane::editor {

EditorLoad EditorPageSession::load(std::string_view markdown, const std::optional<std::filesystem::path>& folder)
{
    // Stored before the decision because both outcomes use it: the in-place script takes its base
    // from here, and a rebuild leaves it for the host to read.
    currentAssetBaseURL_ = folder ? std::optional(preview::standardizedFilePath(*folder)) : std::nullopt;
    const bool mermaid = needsMermaid(markdown);
    if (decideEditorLoad(hasLoadedEditorPage_, pageSupportsMermaid_, mermaid) == EditorLoadKind::inPlace)
        return {EditorLoadKind::inPlace, loadEditorCall(markdown, currentAssetBaseURL_), pageSupportsMermaid_};
    return rebuild(markdown);
}

EditorLoad EditorPageSession::inPlaceLoadFailed(std::string_view markdown) { return rebuild(markdown); }

EditorLoad EditorPageSession::rebuild(std::string_view markdown)
{
    hasLoadedEditorPage_ = false;
    awaitingNewPage_ = true;
    // Support follows the new text alone, so rebuilding for plain text drops the library even if
    // the old page had it.
    pageSupportsMermaid_ = needsMermaid(markdown);
    return {EditorLoadKind::rebuild, {}, pageSupportsMermaid_};
}

void EditorPageSession::handleMessage(const nlohmann::json& body, EditorPageEvents& events)
{
    const auto message = parseEditorMessage(body);
    if (!message) return;
    // Calling an empty std::function would throw, so handlers that are not installed are skipped
    // here.
    auto call = [](const auto& handler, auto&&... arguments) {
        if (handler) handler(std::forward<decltype(arguments)>(arguments)...);
    };
    // A message type without a branch below compiles and is silently ignored, so a new type in the
    // variant needs its own branch.
    std::visit(
        [&](const auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, DirtyMessage>) {
                call(events.contentDidChange);
            } else if constexpr (std::is_same_v<T, ReadyMessage>) {
                if (awaitingNewPage_) return;
                // Set before the handlers run, so one that loads a document at once can already be
                // served in place. The chrome is refreshed first, so the window hears of readiness
                // only afterwards.
                hasLoadedEditorPage_ = true;
                call(events.refreshChrome);
                call(events.editorDidBecomeReady);
            } else if constexpr (std::is_same_v<T, CancelMessage>) {
                call(events.cancelRequested);
            } else if constexpr (std::is_same_v<T, ScriptErrorMessage>) {
                call(events.logError, scriptErrorLogLine(m.body));
            } else if constexpr (std::is_same_v<T, CopyCodeMessage>) {
                call(events.copyToPasteboard, m.value);
            } else if constexpr (std::is_same_v<T, FormattingStateMessage>) {
                call(events.formattingDidChange, m.heading, m.commands);
            } else if constexpr (std::is_same_v<T, FindResultMessage>) {
                // Index and total are checked together before narrowing: with the total within int
                // range and the index no larger, both casts fit. 3 of 12 and 0 of 0 pass, while 5
                // of 4 is dropped.
                if (m.index < 0 || m.total < 0 || m.index > m.total || m.total > INT32_MAX) return;
                call(events.findCompletion, preview::interaction::FindResult{std::nullopt, std::nullopt,
                                                                             static_cast<int>(m.index),
                                                                             static_cast<int>(m.total)});
            } else if constexpr (std::is_same_v<T, PasteImageMessage>) {
                call(events.pasteImageRequested, m.from, m.to);
            } else if constexpr (std::is_same_v<T, ImageClickMessage>) {
                // An address that yields no file path is ignored without an event.
                if (auto file = preview::fileURL(m.src)) call(events.imageClicked, *file);
            } else if constexpr (std::is_same_v<T, TableContextMenuMessage>) {
                call(events.presentTableContextMenu, m);
            } else if constexpr (std::is_same_v<T, TablePopupMessage>) {
                call(events.showTablePopup, m.markdown);
            }
        },
        *message);
}

}  // namespace sorvane::editor
