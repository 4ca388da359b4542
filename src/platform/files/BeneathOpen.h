#pragma once

#include "platform/files/UniqueFd.h"

#include <filesystem>

namespace sorvane::platform {

/// How openFileBeneath() walks the path.
enum class BeneathWalk {
    /// openat2() with RESOLVE_BENEATH when the kernel has it, else `perComponent`.
    automatic,
    /// One openat() per component with O_NOFOLLOW (kernels before 5.6).
    perComponent,
};

/// Opens `relative` (a path without symbolic links, "." or "..", as a
/// resolved path below the folder is) read-only, non-blocking, close-on-exec
/// below the folder `folder` is open on, so that a component swapped for a
/// symbolic link after the path was checked cannot lead anywhere else: any
/// symbolic link met, or a path leading above the folder, fails. errno tells
/// why on failure (EXDEV or ELOOP for a link, ENOENT, ...). Any thread.
UniqueFd openFileBeneath(int folder, const std::filesystem::path& relative, BeneathWalk walk = BeneathWalk::automatic);

}  // namespace sorvane::platform
