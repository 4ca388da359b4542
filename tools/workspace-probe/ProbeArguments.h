#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::tools::probe {

/// What the probe was asked to do.
struct ProbeArguments {
    std::filesystem::path library;
    std::optional<std::string> query;
    bool watch = false;
};

/// Why the arguments cannot be used; the text is printed as it stands.
struct ProbeUsageError {
    std::string message;
};

/// Reads `--library DIR [--query TEXT] [--watch]` (the program name left
/// out). The library must be an existing folder.
std::variant<ProbeArguments, ProbeUsageError> parseProbeArguments(const std::vector<std::string>& arguments);

}  // namespace sorvane::tools::probe
