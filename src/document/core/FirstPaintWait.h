#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace sorvane::document {

/// The longest the launch waits for the first window's preview to paint,
/// and the longest single turn of the main loop inside that wait.
inline constexpr std::chrono::milliseconds kFirstPaintWaitLimit{450};
inline constexpr std::chrono::milliseconds kFirstPaintWaitSlice{50};

/// Records that a window has waited: at most one wait per process.
class FirstPaintWaitGate {
public:
    /// True the first time only.
    bool tryBegin() {
        if (didWait_) return false;
        didWait_ = true;
        return true;
    }
    bool didWait() const { return didWait_; }

private:
    bool didWait_ = false;
};

/// The process's gate. Main thread.
FirstPaintWaitGate& processFirstPaintWaitGate();

enum class FirstPaintWaitOutcome {
    /// Launch had finished: windows opened later never wait.
    afterLaunch,
    /// Another window already waited in this process.
    alreadyWaited,
    /// The window has no preview pane to wait for.
    noPreview,
    painted,
    timedOut,
    /// The main loop reported that it stopped.
    loopStopped,
};

/// What the wait runs on; the window glue gives the real loop and clock,
/// tests fakes.
struct FirstPaintWaitHooks {
    using TimePoint = std::chrono::steady_clock::time_point;
    /// Whether the preview has painted; nothing when there is no preview.
    std::function<std::optional<bool>()> hasPainted;
    std::function<TimePoint()> now;
    /// Runs the main loop until one event was handled or `slice` passed;
    /// false when the loop has stopped.
    std::function<bool(std::chrono::steady_clock::duration slice)> runSlice;
};

/// Lets the preview paint before the launch goes on: only while launching
/// and once per process (taking `gate`), it turns the main loop in slices of
/// at most kFirstPaintWaitSlice until the preview has painted or
/// kFirstPaintWaitLimit has passed since the start.
FirstPaintWaitOutcome waitForFirstPaintDuringLaunch(bool hasFinishedLaunching, FirstPaintWaitGate& gate,
                                                    const FirstPaintWaitHooks& hooks);

}  // namespace sorvane::document
