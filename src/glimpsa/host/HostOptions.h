#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::glimpsa::host {

enum class HostMode {
    /// The view preview in a window (the default).
    view,
    /// The data reply shown in a window.
    dataWindow,
    /// The data reply written to a folder; needs no display.
    dataFiles,
};

struct HostOptions {
    HostMode mode = HostMode::view;
    std::filesystem::path file;
    std::filesystem::path outFolder;
};

/// "[--data [--out DIR]] FILE"; nothing and a message in `error` for
/// anything else.
std::optional<HostOptions> parseHostOptions(int argc, char** argv, std::string& error);

inline constexpr const char* kHostUsage = "Usage: glimpsa-host [--data [--out DIR]] FILE";

}  // namespace sorvane::glimpsa::host
