#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The parts of an absolute URL the stars client compares, as libcurl's URL
/// parser sees them. Scheme and host are lower-cased; the port is the
/// effective one (the scheme's default when none is written).
struct StarsURL {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;

    /// Nothing for a text that is not an absolute URL.
    static std::optional<StarsURL> parse(std::string_view url);
    /// `reference` resolved against the absolute URL `base`; nothing when
    /// either cannot be parsed.
    static std::optional<std::string> resolve(std::string_view reference, std::string_view base);
    /// True for "localhost", 127.0.0.0/8 and ::1.
    bool isLoopback() const;
};

/// The path with characters a path cannot hold percent-encoded ("/" kept).
std::string percentEncodedPath(std::string_view path);

}  // namespace sorvane::workspace
