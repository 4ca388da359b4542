#pragma once

#include "document/core/EditModePorts.h"
#include "editor/core/EditSessionWindowPort.h"
#include "platform/concurrency/Generation.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::document {

/// Which of preview and editor a window shows, or is on its way to.
enum class EditModeState {
    preview,    ///< the preview; a cached editor rests hidden
    preparing,  ///< the preview; the editor loads unseen above it
    editing,    ///< the editor in front; the preview hidden below
    exiting,    ///< the editor until the preview has its place back
};

/// Where a heading picked in the outline is shown: in the shown editor, in
/// the preview, or nowhere while the two are changing places.
enum class HeadingSelectionTarget { editor, nothing, preview };
HeadingSelectionTarget headingSelectionTarget(EditModeState state);

/// Switches a document window between its preview and its source editor in
/// the same place, keeping the reader's position both ways and never showing
/// a half-loaded page.
///
/// Entry: the editor (made on first use by `makeEditor`, then kept) loads
/// unseen at the preview's zoom while the preview is asked for the source
/// position at its top; the editor is revealed once its page is ready, that
/// question is settled (an answer, or 0.25 s passed) and the page has been
/// scrolled to that position (or to the preview's scroll fraction). A text
/// loaded into the live page gets its scroll as soon as the question is
/// settled, even before "ready", so that both share the page's next frame. Exit:
/// the editor's own position goes to the preview, which renders the edited
/// text, scrolls there and reports back; the preview takes its place again
/// then, or 0.6 s later at the latest. Exits that arrive during an exit run
/// in order after it.
///
/// Every entry and exit starts a new generation; a late reply, ready report
/// or timer of an older one does nothing. Timers run on the main loop's
/// clock. Main thread only; the loop and the preview must outlive the
/// switcher. When the switcher goes while an exit is under way, the exit's
/// after-reveal and final steps (and those of the exits queued behind it)
/// still run, on the main loop.
class EditModeSwitcher {
public:
    static constexpr std::chrono::milliseconds kAnchorTimeout{250};
    static constexpr std::chrono::milliseconds kAnchorRestoreFallback{600};

    /// Timers wait on `clock` and fire on `loop`; both must outlive the switcher.
    EditModeSwitcher(concurrency::MainLoop& loop, concurrency::Clock& clock,
                     std::function<EditModeEditorPort&()> makeEditor);
    ~EditModeSwitcher();
    EditModeSwitcher(const EditModeSwitcher&) = delete;
    EditModeSwitcher& operator=(const EditModeSwitcher&) = delete;

    /// The preview pane, installed once before the first entry.
    void installPreview(EditModePreviewPort& preview) { preview_ = &preview; }

    /// Shows the editor with `markdown`. While it is preparing or shown, only
    /// loads the text (and with `autofocus` focuses it, once it is shown);
    /// while exiting, changes nothing. The editor takes the keyboard focus
    /// only when shown. Returns the editor. Entering before the preview is
    /// installed is a programming error.
    EditModeEditorPort& enterEditMode(const std::string& markdown, const std::optional<std::filesystem::path>& folder,
                                      bool autofocus);
    /// Returns to the preview: `render` runs before the preview is revealed,
    /// `chrome` and `final` after it, each once. At once when no editor is
    /// shown; queued behind an exit under way. The editor's position goes to
    /// the preview only when `renderWanted` (the render is what restores it).
    void exitEditMode(bool renderWanted, editor::EditorExitSteps steps);

    EditModeState state() const;
    bool isEditorPreparing() const { return isEditorPreparing_; }
    bool isEditorVisible() const { return isEditorVisible_; }
    bool isEditorExiting() const { return isEditorExiting_; }
    bool isEditorActive() const { return isEditorPreparing_ || isEditorVisible_ || isEditorExiting_; }
    /// The editor once made; null before the first entry.
    EditModeEditorPort* editor() const { return editor_; }
    EditModePreviewPort* preview() const { return preview_; }

    /// The editor has been revealed; the preview has its place back. Set by
    /// the window (find routing, overlay layout, live panels).
    std::function<void()> editorRevealed;
    std::function<void()> previewRestored;

private:
    struct ExitRequest;

    void editorBecameReady(concurrency::Generation::Token token);
    void sourceAnchorResolved(concurrency::Generation::Token token,
                              std::optional<preview::interaction::SourceScrollAnchor> anchor);
    void sourceAnchorTimedOut(concurrency::Generation::Token token);
    bool isPreparingFor(concurrency::Generation::Token token) const;
    void tryRevealEditor();
    void scrollEditor();
    void editorScrolled(concurrency::Generation::Token token);
    void revealEditor(concurrency::Generation::Token token);
    void finishExit(std::optional<preview::interaction::SourceScrollAnchor> anchor,
                    std::shared_ptr<ExitRequest> request, concurrency::Generation::Token token);
    void completeExit(const std::shared_ptr<ExitRequest>& request, concurrency::Generation::Token token);

    concurrency::MainLoop& loop_;
    concurrency::Clock& clock_;
    std::function<EditModeEditorPort&()> makeEditor_;
    EditModePreviewPort* preview_ = nullptr;
    EditModeEditorPort* editor_ = nullptr;

    concurrency::Generation generation_;
    bool isEditorPreparing_ = false;
    bool isEditorVisible_ = false;
    bool isEditorExiting_ = false;
    std::optional<preview::interaction::SourceScrollAnchor> pendingSourceScrollAnchor_;
    bool isSourceScrollAnchorResolved_ = false;
    bool isEditorDOMReady_ = false;
    /// The editor's move to the reading position: not asked yet, on its way,
    /// or done in the page that reported ready.
    enum class EditorScroll { none, sent, done };
    EditorScroll editorScroll_ = EditorScroll::none;
    bool isEditorLoadedInPlace_ = false;
    double pendingPreviewScrollProgress_ = 0;
    bool shouldAutofocusEditor_ = false;

    std::shared_ptr<ExitRequest> runningExit_;
    std::deque<editor::EditorExitSteps> pendingExitCompletions_;
    concurrency::TaskHandle anchorTimeout_;
    concurrency::TaskHandle restoreFallback_;
    std::shared_ptr<EditModeSwitcher*> self_;
};

}  // namespace sorvane::document
