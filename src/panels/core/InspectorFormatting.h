#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::panels {

// ---- Paths ---------------------------------------------------------------

/// The user's home folder: the one the user database records for the
/// current user id, else $HOME, else empty. Read once per process; any thread.
const std::string& homeDirectoryPath();

/// `path` as the inspector shows it: normalised, and starting with "~"
/// when it lies inside `home` ("~/Notes/a.md"); the home folder itself and
/// every path outside it stay as they are.
std::string displayPath(const std::filesystem::path& path, const std::string& home);

// ---- Numbers and dates -------------------------------------------------------
//
// `locale` is an ICU or POSIX locale name ("de_DE", "de_DE.UTF-8"); empty
// means the process's locale for numbers (LC_NUMERIC) or dates (LC_TIME),
// and ICU's default under the C locale. Unknown names fall back to ICU's
// root rules.

/// A file size in the file-size style: units of 1000, bytes and KB without
/// decimals, MB with one, larger units with two (trailing zeros dropped),
/// and 0 spelled out ("Zero KB").
std::string formatByteCount(std::int64_t bytes, const std::string& locale = {});

/// A whole number with the locale's grouping separators ("12,345"; "12.345" in German).
std::string formatWholeNumber(std::int64_t value, const std::string& locale = {});

/// Year, abbreviated month, day, hour and minute in the locale's order and
/// hour cycle, in `timeZone` (an Olson id; empty: the system's zone).
std::string formatModifiedDate(std::chrono::system_clock::time_point date, const std::string& locale = {},
                               const std::string& timeZone = {});

}  // namespace sorvane::panels
