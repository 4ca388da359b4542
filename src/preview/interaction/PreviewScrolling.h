#pragma once

#include "preview/interaction/core/ScriptAnswers.h"
#include "preview/interaction/core/ScrollArithmetic.h"
#include "preview/webview/MarkdownWebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::preview::interaction {

/// The scrolling layer of one MarkdownWebView: moving to a document position,
/// the keyboard scroll commands, stepping between headings, and locating
/// headings, fragments and source positions in the page. The web view
/// scrolls its own page, so moves are page scripts and metrics come from the
/// page's last reports. Takes over the view's scrollCommandRequested (the
/// page's own scroll keys). Main thread; completions run once on the main
/// thread after the page answered, and not at all once this object is gone.
/// The view must outlive it.
class PreviewScrolling {
public:
    explicit PreviewScrolling(MarkdownWebView& view);
    ~PreviewScrolling();
    PreviewScrolling(const PreviewScrolling&) = delete;
    PreviewScrolling& operator=(const PreviewScrolling&) = delete;

    /// Scrolls so that view y `y` lies `topInset` points below the top,
    /// smoothly when `duration` (seconds) is above 0, else at once.
    void scrollToDocumentY(double y, double topInset, double duration);

    /// View points, from the page's last reports and the view's height.
    ScrollMetrics currentScrollMetrics() const;
    /// The page scrolls itself here, so its reported height is all there is.
    bool isDocumentHeightSettled() const { return true; }

    /// Moves the page at once by (dx, dy) view points, as the wheel does.
    void scrollBy(double dx, double dy);

    /// Performs a command; always true (the command was taken, also when
    /// nothing could move).
    bool performScrollCommand(ScrollCommand command);

    /// Steps to the next (or previous) heading, measured when asked; nothing
    /// on a page without one in that direction.
    void scrollToAdjacentHeading(bool next);

    /// Tops of all headings, page pixels, in document order; empty on failure.
    void headingOffsets(std::function<void(std::vector<double>)> completion);
    /// Top of heading `index` (from 0), view points; nothing when missing.
    void documentYForHeadingIndex(int index, std::function<void(std::optional<double>)> completion);
    /// Top of a fragment's target (text without "#"), view points.
    void documentYForFragment(const std::string& fragment, std::function<void(std::optional<double>)> completion);
    /// The source anchor at page y `documentY`; nothing without blocks.
    void sourceScrollAnchor(double documentY, std::function<void(std::optional<SourceScrollAnchor>)> completion);
    /// Page y (no zoom) of a fractional source line; nothing without blocks.
    void documentYForSourcePosition(double sourcePosition, std::function<void(std::optional<double>)> completion);
    /// Scrolls at once to a fractional source line (to the page's top when
    /// `toPageTop`), located and moved in one page call; `completion` gets
    /// the line's page y (no zoom), nothing without blocks (nothing moved).
    void scrollToSourcePosition(double sourcePosition, bool toPageTop,
                                std::function<void(std::optional<double>)> completion);

private:
    void evaluate(const std::string& script, std::function<void(const nlohmann::json&)> completion);

    MarkdownWebView& view_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::preview::interaction
