#pragma once

#include <sys/types.h>

namespace sorvane::platform {

/// The process's file-creation mask (umask), read without changing it:
/// setting and restoring it would race other threads creating files. 022
/// where the kernel does not tell. Any thread.
mode_t fileCreationMask();

/// The mode a new file of the user gets from an ordinary editor: 0666 as
/// filtered by the file-creation mask.
mode_t usualNewFileMode();

}  // namespace sorvane::platform
