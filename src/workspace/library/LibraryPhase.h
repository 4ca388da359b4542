#pragma once

#include <string>

namespace sorvane::workspace {

/// State of the workspace library service.
struct LibraryPhase {
    enum class Case {
        idle,        ///< no library is open
        scanning,    ///< a scan runs and nothing is published yet
        ready,       ///< a snapshot with files is published
        empty,       ///< a snapshot without files is published
        lostAccess,  ///< the folder cannot be reached or read; `text` is its last known path
        failed,      ///< a scan failed though the folder is readable; `text` is the message
    };

    Case kind = Case::idle;
    /// The path for lostAccess, the message for failed, empty otherwise.
    std::string text;

    static LibraryPhase idle() { return {Case::idle, {}}; }
    static LibraryPhase scanning() { return {Case::scanning, {}}; }
    static LibraryPhase ready() { return {Case::ready, {}}; }
    static LibraryPhase empty() { return {Case::empty, {}}; }
    static LibraryPhase lostAccess(std::string previousPath) { return {Case::lostAccess, std::move(previousPath)}; }
    static LibraryPhase failed(std::string message) { return {Case::failed, std::move(message)}; }

    bool operator==(const LibraryPhase&) const = default;
    auto operator<=>(const LibraryPhase&) const = default;
};

}  // namespace sorvane::workspace
