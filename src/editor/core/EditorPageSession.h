#pragma once

#include "editor/core/EditorMessage.h"
#include "editor/core/EditorPageCalls.h"
#include "preview/interaction/core/FindResult.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace sorvane::editor {

// ---- The editor web view's page, without the web view ------------------------
//
// What the editor's view controller decides about its page: when a document
// is loaded into the live page and when a whole page is built, and what each
// page message does. The controller evaluates the scripts, loads the pages
// and does the platform work the events ask for (pasteboard, menus, the
// table window); main thread only.

/// The handlers a window installs; an empty one is skipped.
struct EditorPageEvents {
    std::function<void()> contentDidChange;
    std::function<void(int heading, const std::set<std::string>& commands)> formattingDidChange;
    /// After "ready", once the chrome was refreshed.
    std::function<void()> editorDidBecomeReady;
    std::function<void()> cancelRequested;
    std::function<void(std::int64_t from, std::int64_t to)> pasteImageRequested;
    std::function<void(const std::filesystem::path& image)> imageClicked;
    /// Receives every find result; stays installed.
    std::function<void(const preview::interaction::FindResult&)> findCompletion;

    // Platform work of the controller.
    std::function<void()> refreshChrome;  ///< zoom, under-page background, insets, in that order
    std::function<void(const std::string& line)> logError;
    std::function<void(const std::string& text)> copyToPasteboard;
    std::function<void(const TableContextMenuMessage& request)> presentTableContextMenu;
    std::function<void(const std::string& markdown)> showTablePopup;
};

/// How to show a document: a script for the live page, or a page to load
/// with no base address (the page's base element carries the folder).
struct EditorLoad {
    EditorLoadKind kind = EditorLoadKind::rebuild;
    std::string script;  ///< for inPlace
    bool pageNeedsMermaid = false;  ///< for rebuild: build the page with the Mermaid library
};

class EditorPageSession {
public:
    /// Takes the document's folder (standardised) as the asset base and
    /// decides the load. A rebuild resets the page state until "ready".
    EditorLoad load(std::string_view markdown, const std::optional<std::filesystem::path>& folder);

    /// After a failed in-place evaluation: the page to build instead, for
    /// the same text and the then-current folder.
    EditorLoad inPlaceLoadFailed(std::string_view markdown);

    /// The page of the latest rebuild has replaced the one before it in the
    /// web view. Until then a "ready" comes from the page on its way out and
    /// is dropped: the new page is not there yet to take a text in place.
    void pageCommitted() { awaitingNewPage_ = false; }
    /// Between a rebuild and the new page taking the old one's place: scripts
    /// evaluated now still reach the old page and its text.
    bool awaitingNewPage() const { return awaitingNewPage_; }

    /// Acts on one message body; malformed bodies do nothing.
    void handleMessage(const nlohmann::json& body, EditorPageEvents& events);

    bool hasLoadedEditorPage() const { return hasLoadedEditorPage_; }
    bool pageSupportsMermaid() const { return pageSupportsMermaid_; }
    const std::optional<std::filesystem::path>& currentAssetBaseURL() const { return currentAssetBaseURL_; }

private:
    EditorLoad rebuild(std::string_view markdown);

    bool hasLoadedEditorPage_ = false;
    bool pageSupportsMermaid_ = false;
    bool awaitingNewPage_ = false;
    std::optional<std::filesystem::path> currentAssetBaseURL_;
};

}  // namespace sorvane::editor
