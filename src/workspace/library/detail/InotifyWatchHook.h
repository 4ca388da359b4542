#pragma once

#include <cstdint>

namespace sorvane::workspace::detail {

/// inotify_add_watch as the tree observer calls it; tests put a function in
/// its place to play a system that has run out of watches. Not thread-safe:
/// set it before any observer exists.
using AddWatchFunction = int (*)(int fd, const char* path, std::uint32_t mask);
void setAddWatchFunction(AddWatchFunction function);
AddWatchFunction addWatchFunction();

}  // namespace sorvane::workspace::detail
