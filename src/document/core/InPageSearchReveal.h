#pragma once

#include "preview/interaction/core/FindResult.h"

#include <chrono>
#include <optional>

namespace sorvane::document {

/// How the preview brings the current match of an in-page search to the
/// reader: a match already in view flashes at once; one outside it is
/// scrolled to 12 points below the top over 0.25 s and flashes once that
/// scroll has mostly run (0.18 s). Without a match, nothing moves or flashes.
struct InPageSearchReveal {
    static constexpr double kTopInset = 12;
    static constexpr double kScrollDuration = 0.25;
    static constexpr std::chrono::milliseconds kFlashDelayAfterScroll{180};

    /// The view y to scroll to (view points), when the match is out of view.
    std::optional<double> scrollTo;
    /// When the flash follows; nothing: no flash.
    std::optional<std::chrono::milliseconds> flashDelay;

    bool operator==(const InPageSearchReveal&) const = default;
};

/// The reveal of `result` in a view scrolled to `scrollY` showing
/// `visibleHeight` points. Pure; any thread.
InPageSearchReveal inPageSearchReveal(const preview::interaction::FindResult& result, double scrollY,
                                      double visibleHeight);

}  // namespace sorvane::document
