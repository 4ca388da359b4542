#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace sorvane::test {

/// Runs `context` until `done()` holds or `limit` has passed; false on timeout.
inline bool pumpUntil(GMainContext* context, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Runs `context` for `duration` whatever happens.
inline void pumpFor(GMainContext* context, std::chrono::milliseconds duration)
{
    pumpUntil(context, [] { return false; }, duration);
}

}  // namespace sorvane::test
