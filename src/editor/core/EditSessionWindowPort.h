#pragma once

#include "editor/core/EditSessionEditorPort.h"

#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::editor {

/// The Edit toolbar button's look.
struct EditButtonState {
    bool on = false;
    bool enabled = false;
    std::string tooltip;

    bool operator==(const EditButtonState&) const = default;
};

/// The panels a live refresh computes for: the outline sidebar (expanded and
/// showing the outline) and the inspector (expanded).
struct LivePanels {
    bool outline = false;
    bool metadata = false;

    bool operator==(const LivePanels&) const = default;
};

/// What a live refresh computed. The window's builder decides the types (the
/// outline items and the document metadata); the session only carries them.
struct LiveMetadata {
    std::any outline;   ///< empty when the outline was not wanted
    std::any metadata;  ///< empty when the inspector was not wanted
};

/// The three steps the window's split view runs when it leaves the editor:
/// render before the preview is revealed, chrome and final after it.
struct EditorExitSteps {
    std::function<void()> render;
    std::function<void()> chrome;
    std::function<void()> final;
};

/// The session's wiring into the editor; the window installs these on the
/// editor and its split view, replacing earlier ones.
struct EditorCallbacks {
    std::function<void()> contentDidChange;          ///< the page's change report
    std::function<void()> cancelRequested;           ///< Escape in the page
    std::function<void()> liveMetadataNeedsRefresh;  ///< the split view asks for a refresh
};

/// The document window around the session. Main thread.
class EditSessionWindowPort {
public:
    virtual ~EditSessionWindowPort() = default;

    // ---- Editor state of the split view -------------------------------

    /// The content controller is the split view (false: nothing to edit in).
    virtual bool hasSplitView() = 0;
    /// The editor is preparing, visible or leaving.
    virtual bool isEditing() = 0;
    /// The cached editor while editing; null otherwise.
    virtual EditSessionEditorPort* activeEditor() = 0;

    /// Shows the editor with `markdown` (assets from `folder`), marks it
    /// preparing and returns it.
    virtual EditSessionEditorPort& enterEditMode(const std::string& markdown,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 bool autofocus) = 0;
    /// Leaves the editor: runs the steps at once when no editor is shown,
    /// queues them behind an exit that runs, otherwise hides the editor
    /// (handing the scroll position to the preview when `renderWanted`).
    virtual void exitEditMode(bool renderWanted, EditorExitSteps steps) = 0;
    virtual void installEditorCallbacks(EditSessionEditorPort& editor, EditorCallbacks callbacks) = 0;
    /// Detaches the editor's callbacks and the split view's refresh request
    /// and clears the window's first responder.
    virtual void detachEditorCallbacks() = 0;

    // ---- Chrome ---------------------------------------------------------

    virtual void render(const std::string& markdown, const std::optional<std::filesystem::path>& file) = 0;
    /// render on leaving the editor; a window may skip the render when its
    /// preview shows this very text already.
    virtual void showInPreview(const std::string& markdown, const std::optional<std::filesystem::path>& file) {
        render(markdown, file);
    }
    virtual void setSubtitle(const std::string& subtitle) = 0;
    virtual void setEditButton(const EditButtonState& state) = 0;
    virtual void installFormattingBar() = 0;
    virtual void removeFormattingBar() = 0;
    virtual bool hasFormattingBar() = 0;
    virtual LivePanels livePanels() = 0;
    virtual void refreshLiveMetadata(const LiveMetadata& metadata, const std::optional<std::filesystem::path>& file) = 0;

    // ---- The document and its file --------------------------------------

    /// Stores the text in the document (and its file location when given).
    virtual void storeInDocument(const std::string& markdown, const std::optional<std::filesystem::path>& file) = 0;
    /// The window adopts `file` for the shown document (title, recents,
    /// watcher, split view, editor).
    virtual void followRenamedFile(const std::filesystem::path& file) = 0;
    /// The window's title, the shown file's last component.
    virtual void setTitle(const std::string& title) = 0;
    /// The split view's export source, navigator selection and inspector
    /// follow a document saved under a new file.
    virtual void updateDocumentURL(const std::filesystem::path& file, const std::string& markdown) = 0;
    /// Relabels the open-with, open-in-LLM and open toolbar items.
    virtual void updateOpenItems() = 0;
    /// Replaces the file watcher by one for `file`.
    virtual void startFileWatcher(const std::filesystem::path& file) = 0;
    virtual void addRecentDocument(const std::filesystem::path& file) = 0;
};

}  // namespace sorvane::editor
