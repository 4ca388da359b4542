#pragma once

#include "platform/log/Signposts.h"

#include <string_view>
#include <utility>

namespace sorvane::app {

/// The marks between opening a document and the first paint of its page, on
/// the process-wide launch signposts (subsystem "doc.velmora.launch", category
/// "launch"). Off unless SORVANE_SIGNPOSTS=1 (or launchSignposts() was
/// enabled): then every call is one check and changes nothing. Main thread.
namespace launch_signpost {
inline constexpr std::string_view makeWindowController = "makeWindowController";
inline constexpr std::string_view makeWindow = "makeWindow";
inline constexpr std::string_view renderBeforeShow = "renderBeforeShow";
inline constexpr std::string_view attachToolbar = "attachToolbar";
inline constexpr std::string_view orderFront = "orderFront";
inline constexpr std::string_view commitFirstFrame = "commitFirstFrame";
inline constexpr std::string_view pumpWebKit = "pumpWebKit";
inline constexpr std::string_view postShow = "postShow";
inline constexpr std::string_view domReady = "domReady";
inline constexpr std::string_view webPaint = "webPaint";
/// The first paint of the window with the document's saved picture over its page.
inline constexpr std::string_view snapshotPaint = "snapshotPaint";
inline constexpr std::string_view loadHTMLString = "loadHTMLString";
}  // namespace launch_signpost

/// An interval begun by beginLaunchSignpostInterval; ending it twice closes
/// nothing the second time.
struct LaunchSignpostIntervalState {
    bool isOpen = false;

    bool operator==(const LaunchSignpostIntervalState&) const = default;
};

/// Opens an interval (when signposts are on) and returns its state.
LaunchSignpostIntervalState beginLaunchSignpostInterval(std::string_view name);

/// Closes the interval of `state`, which must have been begun with `name`.
void endLaunchSignpostInterval(std::string_view name, LaunchSignpostIntervalState& state);

/// Runs `step` inside an interval and returns its result unchanged; the
/// interval also ends when the step throws.
template <class Step>
decltype(auto) withLaunchSignpostInterval(std::string_view name, Step&& step) {
    return platform::launchSignposts().withInterval(name, std::forward<Step>(step));
}

/// A point event.
void launchSignpostEvent(std::string_view name);

}  // namespace sorvane::app
