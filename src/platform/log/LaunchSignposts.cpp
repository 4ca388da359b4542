/*
 * Wraps the process-wide launch signposts in free functions. The state from begin records whether
 * an interval was really opened, so end does nothing for one begun while signposts were off.
 */
#include "platform/log/LaunchSignposts.h"

namespace sorvane::app {

LaunchSignpostIntervalState beginLaunchSignpostInterval(std::string_view name) {
    platform::Signposts& signposts = platform::launchSignposts();
    if (!signposts.enabled()) return {};
    signposts.begin(name);
    return {true};
}

void endLaunchSignpostInterval(std::string_view name, LaunchSignpostIntervalState& state) {
    if (!state.isOpen) return;
    state.isOpen = false;
    platform::launchSignposts().end(name);
}

void launchSignpostEvent(std::string_view name) { platform::launchSignposts().point(name); }

}  // namespace sorvane::app
