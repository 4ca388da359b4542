#pragma once

#include "preview/interaction/core/FindResult.h"
#include "preview/interaction/core/ScriptAnswers.h"
#include "preview/interaction/core/ScrollArithmetic.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace sorvane::document {

// ---- What edit-mode switching and find routing see of the two panes ------------
//
// The window implements these over its preview pane and its source editor;
// tests put fakes in their place. Main thread; every reply and completion
// runs later on the main loop, at most once, and may never run when the pane
// is gone.

/// The rendered preview.
class EditModePreviewPort {
public:
    virtual ~EditModePreviewPort() = default;

    virtual double pageZoom() const = 0;
    /// Scroll offset, visible height and document height, view points.
    virtual preview::interaction::ScrollMetrics scrollMetrics() const = 0;
    /// The source position at page y `documentY` (page pixels, unzoomed);
    /// nothing on a page without blocks.
    virtual void sourceScrollAnchor(double documentY,
                                    std::function<void(std::optional<preview::interaction::SourceScrollAnchor>)> reply) = 0;
    /// After its next render the preview scrolls to `anchor` and then calls
    /// `restored` once. Nothing replaces an earlier pair; both empty: forget it.
    virtual void setPendingScrollAnchor(std::optional<preview::interaction::SourceScrollAnchor> anchor,
                                        std::function<void()> restored) = 0;
    /// Right after the render that should have followed setPendingScrollAnchor:
    /// when none started (the preview shows that text already), the preview
    /// scrolls to the pending anchor now and calls its `restored`.
    virtual void restorePendingScrollAnchorUnlessRendering() = 0;
    /// Shown in front, or hidden (still mapped and drawing, never targeted).
    virtual void setShown(bool shown) = 0;
    /// The in-page search; `completion` gets the result once.
    virtual void performInPageSearch(const std::string& query, bool backwards, preview::interaction::SearchMode mode,
                                     std::function<void(const preview::interaction::FindResult&)> completion) = 0;
    /// Removes the search's highlights, leaving the stored query alone; `done` follows once.
    virtual void clearInPageSearch(std::function<void()> done) = 0;
};

/// How the editor stands over the preview.
enum class EditorPresentation {
    hidden,     ///< at rest while the preview shows: invisible, never targeted
    preparing,  ///< loading and positioning, unseen above the preview
    shown,      ///< in front, taking input
};

/// The source editor.
class EditModeEditorPort {
public:
    virtual ~EditModeEditorPort() = default;

    virtual void setPresentation(EditorPresentation presentation) = 0;
    virtual void setPageZoom(double zoom) = 0;
    virtual void load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) = 0;
    /// The last load went into the live page, so that a script sent after it
    /// runs on its text, before the page reports ready (false while a new
    /// page is being built).
    virtual bool loadedInPlace() const = 0;
    /// Called each time the page reports ready, until replaced; empty: none.
    virtual void setReadyHandler(std::function<void()> ready) = 0;
    /// Scrolls the page to `progress` (0...1), or to the source position and
    /// gap of `anchor` when given; `done` follows once the page has moved.
    virtual void setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                                   std::function<void()> done) = 0;
    /// The page's reading position; nothing without an editor or on a script error.
    virtual void scrollAnchor(std::function<void(std::optional<preview::interaction::SourceScrollAnchor>)> reply) = 0;
    virtual void focus() = 0;
    virtual void scrollToSourceLine(std::int64_t line) = 0;
    /// Where the page's find results go, also its later reports of a changed count.
    virtual void setFindCompletion(std::function<void(const preview::interaction::FindResult&)> completion) = 0;
    /// Evaluates a find call; `reply` gets the answer (null on a script error).
    virtual void evaluateFind(const std::string& script, std::function<void(const nlohmann::json&)> reply) = 0;
};

}  // namespace sorvane::document
