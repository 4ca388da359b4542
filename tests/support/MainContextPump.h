#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace sorvane::test {

/// Runs `context` until `done()` holds or `limit` has passed; false on timeout.
/// When the context has nothing to do it sleeps `idleSleep` before looking
/// again (zero spins).
inline bool pumpUntil(GMainContext* context, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::microseconds idleSleep = std::chrono::milliseconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(context, FALSE) && idleSleep.count() > 0) std::this_thread::sleep_for(idleSleep);
    }
    return true;
}

/// Runs what `context` has ready, without waiting for more (bounded: a page
/// that keeps animating always has something ready).
inline void drainMainContext(GMainContext* context = nullptr)
{
    for (int turn = 0; turn < 10000 && g_main_context_iteration(context, FALSE); ++turn) {
    }
}

/// Runs `context` for `duration` whatever happens.
inline void pumpFor(GMainContext* context, std::chrono::milliseconds duration,
                    std::chrono::microseconds idleSleep = std::chrono::milliseconds(2))
{
    pumpUntil(context, [] { return false; }, duration, idleSleep);
}

}  // namespace sorvane::test
