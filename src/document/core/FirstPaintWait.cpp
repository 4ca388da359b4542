/*
 * Turns the main loop in short slices during launch, checking before each one whether the preview
 * has painted.
 */
#include "document/core/FirstPaintWait.h"

#include <algorithm>

namespace sorvane::document {

FirstPaintWaitGate& processFirstPaintWaitGate() {
    static FirstPaintWaitGate gate;
    return gate;
}

FirstPaintWaitOutcome waitForFirstPaintDuringLaunch(bool hasFinishedLaunching, FirstPaintWaitGate& gate,
                                                    const FirstPaintWaitHooks& hooks) {
    if (hasFinishedLaunching) return FirstPaintWaitOutcome::afterLaunch;
    // Taken before the preview is checked, so a window without one still uses up the single wait.
    if (!gate.tryBegin()) return FirstPaintWaitOutcome::alreadyWaited;
    const auto start = hooks.now();
    while (true) {
        const auto painted = hooks.hasPainted();
        if (!painted) return FirstPaintWaitOutcome::noPreview;
        if (*painted) return FirstPaintWaitOutcome::painted;
        const auto remaining = start + kFirstPaintWaitLimit - hooks.now();
        if (remaining <= std::chrono::steady_clock::duration::zero()) return FirstPaintWaitOutcome::timedOut;
        const std::chrono::steady_clock::duration slice = kFirstPaintWaitSlice;
        // The last slice shrinks to the time left: 430 ms after the start, 20 ms remain of the
        // 450, so it runs 20 instead of 50.
        if (!hooks.runSlice(std::min(remaining, slice))) return FirstPaintWaitOutcome::loopStopped;
    }
}

}  // namespace sorvane::document
