#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::workspace::detail {

/// inotify_add_watch as the tree observer calls it; tests put a function in
/// its place to play a system that has run out of watches. Not thread-safe:
/// set it before any observer exists.
using AddWatchFunction = int (*)(int fd, const char* path, std::uint32_t mask);
void setAddWatchFunction(AddWatchFunction function);
AddWatchFunction addWatchFunction();

/// Called on an observer's reader thread after each batch of events it read
/// has been handled, with the events' names in order ("" for an event on a
/// watched folder itself); tests use it to know that the observer has read
/// as far as a marker they wrote. Not thread-safe: set it before any
/// observer exists.
using EventsReadFunction = void (*)(const std::vector<std::string>& names);
void setEventsReadFunction(EventsReadFunction function);

/// Observers whose reader thread is running, for tests that check none is
/// left behind. Main thread.
std::size_t runningTreeObservers();

}  // namespace sorvane::workspace::detail
