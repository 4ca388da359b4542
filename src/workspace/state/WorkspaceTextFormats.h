#pragma once

#include "workspace/library/LibraryFile.h"

#include <cstdint>
#include <string>

namespace sorvane::workspace {

// The formatted values of every workspace text, in the user's locale and
// time zone (ICU's defaults, read when the formatter is first needed for a
// locale). Safe on any thread.

/// A size the way the file manager writes it, in decimal units ("10.5 MB").
std::string formattedByteCount(std::int64_t bytes);

/// The date of `time` in the medium style, without a time ("Sep 5, 2026").
std::string mediumDateText(LibraryDate time);

/// The date of `time` in the short style, without a time ("9/5/26").
std::string shortDateText(LibraryDate time);

}  // namespace sorvane::workspace
