#pragma once

#include "document/core/PreviewPagePort.h"
#include "preview/interaction/core/ScriptAnswers.h"

#include <functional>
#include <memory>
#include <optional>

namespace sorvane::document {

/// A reading position handed over by the editor (a source position and the
/// gap above the first block), applied once to the next text the preview
/// displays: on the first height change or content replacement after it.
/// Made with std::make_shared; page answers do nothing once it is gone.
/// Main thread.
class PendingScrollAnchor : public std::enable_shared_from_this<PendingScrollAnchor> {
public:
    /// `page` must outlive this.
    explicit PendingScrollAnchor(PreviewPagePort& page) : page_(page) {}

    /// The anchor for the next display; replaces one still pending.
    void setPendingAnchor(std::optional<preview::interaction::SourceScrollAnchor> anchor) {
        anchor_ = std::move(anchor);
    }
    /// Runs once after the pending anchor was applied (also when the page
    /// did not find its position), then is cleared.
    std::function<void()> pendingAnchorRestored;

    /// New text went to the page: a pending anchor waits for its layout.
    void documentDisplayed() {
        if (anchor_) armed_ = true;
    }
    /// The page changed height or replaced its content: an armed anchor is
    /// measured and scrolled to.
    void apply();

    const std::optional<preview::interaction::SourceScrollAnchor>& pendingAnchor() const { return anchor_; }
    bool isArmed() const { return armed_; }

private:
    PreviewPagePort& page_;
    std::optional<preview::interaction::SourceScrollAnchor> anchor_;
    bool armed_ = false;
};

}  // namespace sorvane::document
