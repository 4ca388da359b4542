/*
 * Moves the page and locates things in it by running scripts and converting their JSON answers.
 * Lookups go through evaluate, which drops an answer that arrives after destruction; plain moves
 * call detail::evaluateScript directly and ignore the result. Two units are in use: page pixels,
 * and view points, which are page pixels times the zoom. Heading and fragment positions are
 * converted to view points, while source positions and the raw heading list stay in page pixels.
 */
#include "preview/interaction/PreviewScrolling.h"

#include "preview/interaction/detail/ScriptEvaluation.h"
#include "preview/scripts/PreviewScripts.h"

#include <gtk/gtk.h>

#include <cmath>
#include <string>

namespace sorvane::preview::interaction {
namespace {

// Maps the page's commands to this layer's larger set, which also has the heading steps. The
// switch has no default label, so a compiler that checks enum switches can report a missing case;
// the last return covers values outside the enumeration.
ScrollCommand fromPage(preview::ScrollCommand command) {
    switch (command) {
    case preview::ScrollCommand::lineUp: return ScrollCommand::lineUp;
    case preview::ScrollCommand::lineDown: return ScrollCommand::lineDown;
    case preview::ScrollCommand::pageUp: return ScrollCommand::pageUp;
    case preview::ScrollCommand::pageDown: return ScrollCommand::pageDown;
    }
    return ScrollCommand::lineDown;
}

}  // namespace

PreviewScrolling::PreviewScrolling(MarkdownWebView& view) : view_(view) {
    view_.scrollCommandRequested = [this](preview::ScrollCommand command) { performScrollCommand(fromPage(command)); };
}

PreviewScrolling::~PreviewScrolling() {
    // Pending answers hold just a weak pointer to this flag. Once the only strong one is gone,
    // their lock fails and no completion touches the object.
    alive_.reset();
    view_.scrollCommandRequested = nullptr;
}

// Completions may capture `this` without a check of their own, since they run only while alive_
// exists. After that they are dropped, not called with an empty answer.
void PreviewScrolling::evaluate(const std::string& script, std::function<void(const nlohmann::json&)> completion) {
    std::weak_ptr<bool> alive = alive_;
    detail::evaluateScript(view_.webView(), script, [alive, completion = std::move(completion)](const nlohmann::json& answer) {
        if (alive.lock()) completion(answer);
    });
}

// The script learns only whether the duration is above 0, so 0.1 and 2 seconds give the same
// scroll.
void PreviewScrolling::scrollToDocumentY(double y, double topInset, double duration) {
    const double top = scriptScrollTop(y, topInset, view_.pageZoom());
    detail::evaluateScript(view_.webView(), PreviewScripts::scrollToDocumentYScript(top, duration > 0));
}

void PreviewScrolling::scrollBy(double dx, double dy) {
    // A zoom of 0 or less counts as 1, which keeps the divisions below defined. At zoom 2 a dy of
    // 45 becomes 22.5 and is rounded to 23 page pixels; a step that comes to less than half a
    // pixel moves nothing.
    const double zoom = view_.pageZoom() > 0 ? view_.pageZoom() : 1.0;
    // Whole page pixels: the text then needs no locale-proof number format.
    detail::evaluateScript(view_.webView(), "window.scrollBy(" + std::to_string(std::lround(dx / zoom)) + ", " +
                                                std::to_string(std::lround(dy / zoom)) + "); 0");
}

ScrollMetrics PreviewScrolling::currentScrollMetrics() const {
    // The qualifier is needed: inside the class the plain name finds this member and hides the
    // free function.
    return interaction::currentScrollMetrics(view_.lastReportedScrollY(), view_.lastReportedDocumentHeight(),
                                             view_.pageZoom(), gtk_widget_get_height(view_.widget()));
}

bool PreviewScrolling::performScrollCommand(ScrollCommand command) {
    // Heading steps need positions from the page and finish later; the other commands get their
    // target at once from the last reported metrics.
    if (command == ScrollCommand::previousHeading || command == ScrollCommand::nextHeading) {
        scrollToAdjacentHeading(command == ScrollCommand::nextHeading);
        return true;
    }
    if (auto target = scriptedScrollTarget(command, currentScrollMetrics()))
        scrollToDocumentY(target->y, 0, target->duration);
    return true;
}

void PreviewScrolling::scrollToAdjacentHeading(bool next) {
    // The page may scroll before it answers; the step is taken from where
    // the view was when asked.
    const double offset = currentScrollMetrics().offset;
    evaluate(PreviewScripts::headingOffsetsScript(), [this, offset, next](const nlohmann::json& answer) {
        if (!answer.is_array()) return;
        const double zoom = view_.pageZoom();
        // The offset was taken before the request, the zoom is read now. Heading tops are page
        // pixels, so a top of 300 at zoom 1.5 is passed on as 450 view points.
        if (auto top = adjacentHeadingTop(deliverNumberArray(answer), offset, zoom, next))
            scrollToDocumentY(zoom * *top, kHeadingTopInset, kHeadingDuration);
    });
}

// Unlike documentYForHeadingIndex this does not apply the zoom: at 1.5 a heading at page pixel 200
// is reported as 200 here and as 300 there.
void PreviewScrolling::headingOffsets(std::function<void(std::vector<double>)> completion) {
    evaluate(PreviewScripts::headingOffsetsScript(),
             [completion = std::move(completion)](const nlohmann::json& answer) { completion(deliverNumberArray(answer)); });
}

void PreviewScrolling::documentYForHeadingIndex(int index, std::function<void(std::optional<double>)> completion) {
    evaluate(PreviewScripts::documentYForHeadingIndexScript(index),
             [this, completion = std::move(completion)](const nlohmann::json& answer) {
                 // A missing heading stays nothing and is not turned into 0, which would be a real
                 // position. The zoom is the one in force when the answer arrives.
                 auto y = deliverDocumentY(answer);
                 completion(y ? std::optional<double>(*y * view_.pageZoom()) : std::nullopt);
             });
}

// Same conversion as for a heading index, so both results can go straight to scrollToDocumentY.
void PreviewScrolling::documentYForFragment(const std::string& fragment,
                                            std::function<void(std::optional<double>)> completion) {
    evaluate(PreviewScripts::documentYForFragmentScript(fragment),
             [this, completion = std::move(completion)](const nlohmann::json& answer) {
                 auto y = deliverDocumentY(answer);
                 completion(y ? std::optional<double>(*y * view_.pageZoom()) : std::nullopt);
             });
}

// Takes page pixels; a caller that holds view points has to divide by the zoom first.
void PreviewScrolling::sourceScrollAnchor(double documentY,
                                          std::function<void(std::optional<SourceScrollAnchor>)> completion) {
    evaluate(PreviewScripts::sourceScrollAnchorScript(documentY),
             [completion = std::move(completion)](const nlohmann::json& answer) {
                 completion(deliverSourceScrollAnchor(answer));
             });
}

void PreviewScrolling::documentYForSourcePosition(double sourcePosition,
                                                  std::function<void(std::optional<double>)> completion) {
    evaluate(PreviewScripts::documentYForSourcePositionScript(sourcePosition),
             [completion = std::move(completion)](const nlohmann::json& answer) { completion(deliverDocumentY(answer)); });
}

// Locating and moving happen in one script, so the page cannot change between the two. It bypasses
// scrollToDocumentY and thus its inset and zoom conversion.
void PreviewScrolling::scrollToSourcePosition(double sourcePosition, bool toPageTop,
                                              std::function<void(std::optional<double>)> completion) {
    evaluate(PreviewScripts::scrollToSourcePositionScript(sourcePosition, toPageTop),
             [completion = std::move(completion)](const nlohmann::json& answer) { completion(deliverDocumentY(answer)); });
}

}  // namespace sorvane::preview::interaction
