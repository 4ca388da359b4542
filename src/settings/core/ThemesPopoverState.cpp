/*
 * Tracks the zoom step and the brief showing of the zoom scale. Each press reads the zoom again,
 * cancels the earlier hide timer and schedules a new one, so the delay counts from the last press.
 */
#include "settings/core/ThemesPopoverState.h"

#include "preview/core/PageZoom.h"

#include <memory>

namespace sorvane::settings {

ThemesPopoverState::ThemesPopoverState(concurrency::Clock& clock, std::function<double()> currentZoom)
    : clock_(clock), currentZoom_(std::move(currentZoom))
{
}

ThemesPopoverState::~ThemesPopoverState() { cancelHide(); }

void ThemesPopoverState::shown()
{
    zoomStep_ = preview::nearestZoomStepIndex(currentZoom_ ? currentZoom_() : 1.0);
    changed_.emit();
}

void ThemesPopoverState::zoomPressed()
{
    zoomStep_ = preview::nearestZoomStepIndex(currentZoom_ ? currentZoom_() : 1.0);
    showsScale_ = true;
    cancelHide();
    // Must be read after cancelHide has raised the number; an earlier reading would make this
    // press's own timer look stale and leave the scale showing.
    const unsigned expected = *generation_;
    std::weak_ptr<unsigned> generation = generation_;
    hideTimer_ = clock_.schedule(clock_.now() + kScaleShowTime, [this, generation, expected] {
        auto alive = generation.lock();
        // The weak pointer is checked before any member is touched, because it no longer locks
        // once this object is destroyed.
        if (!alive || *alive != expected) return;
        hideTimer_ = 0;
        showsScale_ = false;
        changed_.emit();
    });
    changed_.emit();
}

void ThemesPopoverState::closed()
{
    cancelHide();
    if (showsScale_) {
        showsScale_ = false;
        changed_.emit();
    }
}

void ThemesPopoverState::cancelHide()
{
    ++*generation_;
    if (hideTimer_ != 0) clock_.cancel(hideTimer_);
    hideTimer_ = 0;
}

}  // namespace sorvane::settings
