#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::platform {

// Structured logging through GLib (g_log_structured_array), so that lines
// reach the journal with their subsystem and category as fields:
//   MESSAGE, PRIORITY (syslog number), GLIB_DOMAIN (= the subsystem),
//   SORVANE_SUBSYSTEM, SORVANE_CATEGORY, plus any extra fields.
// GLib's default writer prints debug and info lines only when G_MESSAGES_DEBUG
// names the subsystem (or is "all").

enum class LogLevel { debug, info, notice, error };

/// One extra structured field; the key is upper-case ASCII by journal rules.
struct LogField {
    std::string key;
    std::string value;

    bool operator==(const LogField&) const = default;
};

/// Where a line belongs: the subsystem (an application identifier such as
/// appSubsystem()) and a category within it ("perf", "launch", ...).
/// Writing is safe from any thread and never fails; formatting follows fmt.
struct Logger {
    std::string subsystem;
    std::string category;

    template <class... Args>
    void debug(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::debug, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void info(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void notice(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::notice, fmt::format(format, std::forward<Args>(args)...));
    }
    /// An error the program recovers from (GLib's warning level, syslog
    /// priority 3); it never aborts.
    template <class... Args>
    void error(fmt::format_string<Args...> format, Args&&... args) const {
        write(LogLevel::error, fmt::format(format, std::forward<Args>(args)...));
    }

    /// Writes one line with optional extra fields.
    void write(LogLevel level, std::string_view message, const std::vector<LogField>& extra = {}) const;

    bool operator==(const Logger&) const = default;
};

/// The main program's identifier as the log's subsystem: the value given to
/// setAppIdentifier(), else "doc.velmora". Any thread.
std::string appSubsystem();
/// Sets the identifier appSubsystem() answers; call once at start-up.
void setAppIdentifier(std::string identifier);

}  // namespace sorvane::platform
