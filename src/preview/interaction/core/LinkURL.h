#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview::interaction {

/// The pieces of a URL or relative reference (RFC 3986), as written: nothing
/// is decoded and the scheme keeps its letter case.
struct LinkURL {
    std::string scheme;                 ///< empty for a relative reference
    std::optional<std::string> host;    ///< set when the reference has "//"
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const LinkURL&) const = default;

    /// Splits `text`; never fails (a text without a valid scheme is a
    /// relative reference).
    static LinkURL parse(std::string_view text);
};


}  // namespace sorvane::preview::interaction
