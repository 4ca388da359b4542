#pragma once

#include "platform/concurrency/Clock.h"

#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace sorvane::settings {

/// The zoom part of the themes popover: the step its dot scale marks and
/// whether the scale shows. A zoom press shows the scale at once and hides it
/// two seconds after the last press; the hide timer runs on `clock`, whose
/// timers must fire on the main thread (a main loop's clock). Main thread.
class ThemesPopoverState {
public:
    static constexpr std::chrono::seconds kScaleShowTime{2};

    /// `currentZoom` answers the window preview's page zoom (1 without one).
    ThemesPopoverState(concurrency::Clock& clock, std::function<double()> currentZoom);
    ~ThemesPopoverState();
    ThemesPopoverState(const ThemesPopoverState&) = delete;
    ThemesPopoverState& operator=(const ThemesPopoverState&) = delete;

    /// The index (0 to 12) of the zoom step nearest the zoom read last.
    std::size_t zoomStep() const { return zoomStep_; }
    bool showsScale() const { return showsScale_; }

    /// The popover is shown: reads the zoom; the scale stays hidden.
    void shown();
    /// A zoom button was pressed and its zoom command has run.
    void zoomPressed();
    /// The popover went away: cancels a pending hide and hides the scale.
    void closed();

    /// Emitted after zoomStep or showsScale changed.
    sigc::signal<void()>& changed() { return changed_; }

private:
    void cancelHide();

    concurrency::Clock& clock_;
    std::function<double()> currentZoom_;
    std::size_t zoomStep_ = 0;
    bool showsScale_ = false;
    concurrency::Clock::TimerId hideTimer_ = 0;
    // Tells a timer that fires after it was cancelled (or after this object
    // is gone) to do nothing.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
    sigc::signal<void()> changed_;
};

}  // namespace sorvane::settings
