/*
 * Turns a log call into one GLib structured record, with the level as both GLib flag and syslog
 * priority and the rest as named fields. It also keeps a process-wide application identifier,
 * which setAppIdentifier replaces and appSubsystem reads under one mutex.
 */
#include "platform/log/Logger.h"

#include <glib.h>

#include <mutex>

namespace sorvane::platform {
namespace {

struct LevelMapping {
    GLogLevelFlags glibLevel;
    const char* priority;
};

// GLib's ERROR level aborts the process, so an error is logged at WARNING
// with the syslog priority of an error.
LevelMapping mappingOf(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return {G_LOG_LEVEL_DEBUG, "7"};
    case LogLevel::info: return {G_LOG_LEVEL_INFO, "6"};
    case LogLevel::notice: return {G_LOG_LEVEL_MESSAGE, "5"};
    case LogLevel::error: return {G_LOG_LEVEL_WARNING, "3"};
    }
    // Reached only by a value outside the enumerators, which is logged as info.
    return {G_LOG_LEVEL_INFO, "6"};
}

std::mutex identifierMutex;
// Callers hold identifierMutex while they use the reference.
std::string& identifierStorage() {
    static std::string identifier;
    return identifier;
}

}  // namespace

void Logger::write(LogLevel level, std::string_view message, const std::vector<LogField>& extra) const {
    const auto mapping = mappingOf(level);
    // Writers may expect NUL-terminated values, whatever the length says.
    const std::string text(message);
    // The fields hold bare pointers into text, this logger and extra, which must all stay
    // unchanged until the GLib call returns. A length of -1 marks a NUL-terminated value.
    std::vector<GLogField> fields;
    fields.reserve(5 + extra.size());
    fields.push_back({"MESSAGE", text.c_str(), -1});
    fields.push_back({"PRIORITY", mapping.priority, -1});
    fields.push_back({"GLIB_DOMAIN", subsystem.c_str(), -1});
    fields.push_back({"SORVANE_SUBSYSTEM", subsystem.c_str(), -1});
    fields.push_back({"SORVANE_CATEGORY", category.c_str(), -1});
    for (const auto& field : extra)
        fields.push_back({field.key.c_str(), field.value.c_str(), -1});
    g_log_structured_array(mapping.glibLevel, fields.data(), fields.size());
}

// Returns a copy, so the caller's string is unaffected by a later setAppIdentifier.
std::string appSubsystem() {
    std::lock_guard lock(identifierMutex);
    const auto& identifier = identifierStorage();
    return identifier.empty() ? std::string("doc.velmora") : identifier;
}

void setAppIdentifier(std::string identifier) {
    std::lock_guard lock(identifierMutex);
    identifierStorage() = std::move(identifier);
}

}  // namespace sorvane::platform
