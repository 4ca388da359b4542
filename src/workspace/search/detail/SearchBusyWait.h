#pragma once

#include "platform/concurrency/Clock.h"

#include <chrono>

struct sqlite3;

namespace sorvane::workspace::detail {

/// How long a connection waits for a write lock held by another connection
/// before the statement fails with SQLITE_BUSY.
inline constexpr std::chrono::milliseconds kSearchBusyTimeout{3000};

/// The pause between two attempts of SearchBusyWait.
inline constexpr std::chrono::milliseconds kSearchBusyRetryStep{10};

/// A busy handler that waits on `clock` between attempts, in steps of
/// kSearchBusyRetryStep, and gives up once kSearchBusyTimeout has passed on
/// it since the first attempt. Lets tests stand in for SQLite's own timed
/// wait with a clock they move. The wait blocks the connection's thread.
class SearchBusyWait {
public:
    explicit SearchBusyWait(concurrency::Clock& clock) : clock_(clock) {}
    SearchBusyWait(const SearchBusyWait&) = delete;
    SearchBusyWait& operator=(const SearchBusyWait&) = delete;

    /// Installs the handler on `handle`; this object must outlive it.
    void install(sqlite3* handle);

private:
    static int onBusy(void* self, int attempt);
    bool waitAgain(int attempt);

    concurrency::Clock& clock_;
    concurrency::Clock::TimePoint firstAttempt_{};
};

}  // namespace sorvane::workspace::detail
