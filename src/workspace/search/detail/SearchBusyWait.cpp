/*
 * SQLite's busy callback is forwarded to an object that blocks the calling thread on a clock
 * timer, then asks SQLite to try again until the time allowed has run out.
 */
#include "workspace/search/detail/SearchBusyWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace sorvane::workspace::detail {

namespace {

// Shared with the timer, which may still hold it after the wait is over.
struct Wakeup {
    std::mutex mutex;
    std::condition_variable fired;
    bool done = false;
};

}  // namespace

void SearchBusyWait::install(sqlite3* handle)
{
    sqlite3_busy_handler(handle, &SearchBusyWait::onBusy, this);
}

int SearchBusyWait::onBusy(void* self, int attempt)
{
    return static_cast<SearchBusyWait*>(self)->waitAgain(attempt) ? 1 : 0;
}

bool SearchBusyWait::waitAgain(int attempt)
{
    const auto now = clock_.now();
    // SQLite counts from 0 for each new lock conflict, so attempt 0 restarts the time allowance on
    // this reused object.
    if (attempt == 0) firstAttempt_ = now;
    const auto waited = now - firstAttempt_;
    if (waited >= kSearchBusyTimeout) return false;
    // The last step is cut to what remains: after 2995 ms it is 5 ms, not 10.
    const auto step = std::min<concurrency::Clock::Duration>(kSearchBusyRetryStep, kSearchBusyTimeout - waited);
    auto wakeup = std::make_shared<Wakeup>();
    clock_.schedule(now + step, [wakeup] {
        {
            std::lock_guard lock(wakeup->mutex);
            wakeup->done = true;
        }
        wakeup->fired.notify_all();
    });
    std::unique_lock lock(wakeup->mutex);
    wakeup->fired.wait(lock, [&] { return wakeup->done; });
    return true;
}

}  // namespace sorvane::workspace::detail
