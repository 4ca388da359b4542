#pragma once

#include <cstddef>
#include <vector>

namespace sorvane::document::popups {

/// What the launch check knows of one window it might show What's New over.
struct WhatsNewCandidate {
    bool isVisible = false;
    bool isDocumentWindow = false;
    bool hasSheet = false;
};

/// The launch check's next step.
struct WhatsNewWindowChoice {
    enum class Step {
        /// No visible document window: stop without deciding.
        stop,
        /// Every visible document window has a sheet: check again later,
        /// with the window at `index`.
        retry,
        /// Decide now, showing the panel over the window at `index`.
        decide,
    };
    Step step = Step::stop;
    std::size_t index = 0;

    bool operator==(const WhatsNewWindowChoice&) const = default;
};

/// Picks among `candidates` (in order: the window that asked, the main
/// window, then every window front to back): the first visible document
/// window without a sheet; failing that, the first visible document window,
/// for a later try.
WhatsNewWindowChoice chooseWhatsNewWindow(const std::vector<WhatsNewCandidate>& candidates);

}  // namespace sorvane::document::popups
