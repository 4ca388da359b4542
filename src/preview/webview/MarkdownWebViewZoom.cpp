// Page zoom and pinch magnification of MarkdownWebView.
#include "preview/webview/MarkdownWebView.h"
#include "preview/core/PageZoom.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

namespace sorvane::preview {

double MarkdownWebView::pageZoom() const { return webkit_web_view_get_zoom_level(webView()); }

// The view gets the new zoom before the callbacks run, so a handler that asks for pageZoom() is
// not given the old one. A request that clamps to the present zoom ends early: nothing is reported
// and nothing is stored.
void MarkdownWebView::setPageZoom(double zoom, bool persist, bool notifyHeight) {
    const double clamped = clampPageZoom(zoom);
    if (sameZoom(clamped, pageZoom())) return;
    webkit_web_view_set_zoom_level(webView(), clamped);
    updateChromeZoomProperty();
    if (zoomDidChange) zoomDidChange(clamped);
    if (persist) storeZoom(clamped);
    if (notifyHeight && heightDidChange) heightDidChange(clamped * lastReportedDocumentHeight_);
}

void MarkdownWebView::storeZoom(double zoom) {
    if (!zoomDefaultsKey_ || !dependencies_.standardDefaults) return;
    // The default zoom is kept as a missing key, which reloadZoomFromDefaults reads back as 1.0.
    if (sameZoom(zoom, 1.0)) {
        dependencies_.standardDefaults->remove(*zoomDefaultsKey_);
    } else {
        dependencies_.standardDefaults->setDouble(*zoomDefaultsKey_, zoom);
    }
}

void MarkdownWebView::reloadZoomFromDefaults() {
    if (!zoomDefaultsKey_) return;
    double stored = 1.0;
    if (dependencies_.standardDefaults) {
        stored = dependencies_.standardDefaults->doubleValue(*zoomDefaultsKey_).value_or(1.0);
    }
    // Not persisted, since the value has just come from the defaults.
    setPageZoom(stored, false, true);
}

void MarkdownWebView::setZoomDefaultsKey(std::optional<std::string> key) {
    zoomDefaultsKey_ = std::move(key);
    if (!zoomDefaultsKey_ || !dependencies_.standardDefaults) return;
    auto stored = dependencies_.standardDefaults->doubleValue(*zoomDefaultsKey_);
    // Unlike a reload, a key with no stored value leaves the present zoom as it is.
    if (!stored) return;
    const double zoom = clampPageZoom(*stored);
    if (sameZoom(zoom, pageZoom())) return;
    webkit_web_view_set_zoom_level(webView(), zoom);
    updateChromeZoomProperty();
    if (zoomDidChange) zoomDidChange(zoom);
}

void MarkdownWebView::updateChromeZoomProperty() {
    // The page's titlebar clearance needs the zoom only under a transparent
    // titlebar, which this platform profile does not have.
}

void MarkdownWebView::beginMagnification() {
    // Over a diagram no page zoom starts, but a pinch already under way goes on when the pointer
    // reaches one.
    if (isPointerOverMermaidFigure_ && !magnificationStartZoom_) return;
    magnificationStartZoom_ = pageZoom();
    accumulatedMagnification_ = 0;
    didMagnifyDuringCurrentGesture_ = false;
}

bool MarkdownWebView::applyMagnification(double delta) {
    if (isPointerOverMermaidFigure_ && !magnificationStartZoom_) return false;
    // An infinite or NaN step would spoil the running sum for the rest of the gesture, so it
    // counts as handled and is left out.
    if (!std::isfinite(delta)) return true;
    // A step may arrive without a begin call; it then starts the gesture itself.
    if (!magnificationStartZoom_) {
        magnificationStartZoom_ = pageZoom();
        accumulatedMagnification_ = 0;
    }
    didMagnifyDuringCurrentGesture_ = true;
    accumulatedMagnification_ += delta;
    // Scales the starting zoom by the sum of the steps: from 1.5, two steps of 0.1 give 1.5 * 1.2
    // = 1.8. The floor of 0.1 keeps the factor positive. Nothing is stored until the gesture
    // finishes.
    setPageZoom(*magnificationStartZoom_ * std::max(accumulatedMagnification_ + 1, 0.1), false, true);
    return true;
}

void MarkdownWebView::finishMagnification() {
    if (!magnificationStartZoom_) return;
    magnificationStartZoom_.reset();
    accumulatedMagnification_ = 0;
    // Reads and clears the flag in one go; a gesture without a step writes nothing.
    const bool magnified = std::exchange(didMagnifyDuringCurrentGesture_, false);
    if (magnified) storeZoom(pageZoom());
}

}  // namespace sorvane::preview
