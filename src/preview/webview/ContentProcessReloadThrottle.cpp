/*
 * Decides from the time of the last reload and a pending flag.
 */
#include "preview/webview/ContentProcessReloadThrottle.h"

namespace sorvane::preview {

ContentProcessReloadThrottle::Decision ContentProcessReloadThrottle::processTerminated(TimePoint now) {
    if (lastReload_ && now - *lastReload_ < kWindow) {
        if (pending_) return AlreadyScheduled{};
        pending_ = true;
        // Waits out the rest of the window: a death 2 seconds after the last reload gives a delay
        // of 3.
        return ReloadLater{kWindow - (now - *lastReload_)};
    }
    lastReload_ = now;
    return ReloadNow{};
}

void ContentProcessReloadThrottle::delayedReloadRan(TimePoint now) {
    pending_ = false;
    // The delayed reload starts a new window of its own.
    lastReload_ = now;
}

}  // namespace sorvane::preview
