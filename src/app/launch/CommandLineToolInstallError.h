#pragma once

#include <optional>
#include <string>

namespace sorvane::app {

/// Why the command-line tool could not be installed.
struct CommandLineToolInstallError {
    enum class Kind {
        bundledToolMissing,
        installerScriptWriteFailed,
        terminalAutomationFailed,
    };

    Kind kind = Kind::bundledToolMissing;
    /// The system's reason (write failures; terminal failures when known).
    std::optional<std::string> detail;

    /// The localised description.
    std::string message() const;

    bool operator==(const CommandLineToolInstallError&) const = default;
};

}  // namespace sorvane::app
