#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// An absolute URL as libcurl's URL parser reads it. Every address of the
/// summary subsystem goes through this one parser, both when it is checked and
/// when a request is sent, so the host that passes a check is the host that
/// is contacted. libcurl normalises as it parses: the scheme is lower-cased
/// and IPv4 shorthand such as 127.1 is written out (127.0.0.1).
class SummaryURL {
public:
    /// Nothing when the text is not an absolute URL. Schemes libcurl cannot
    /// fetch (ftp, file, ...) still parse, so that a check can refuse them.
    static std::optional<SummaryURL> parse(std::string_view text);

    /// `reference` (absolute, or relative such as "/v1" or "models") read
    /// against this URL; nothing when it does not read as a URL.
    std::optional<SummaryURL> resolving(std::string_view reference) const;

    /// The whole URL in libcurl's normalised form.
    const std::string& text() const { return text_; }
    /// Lower-case scheme.
    const std::string& scheme() const { return scheme_; }
    /// The host as written (IPv6 in brackets, case kept); nothing without one.
    const std::optional<std::string>& host() const { return host_; }
    /// The port written in the URL, if any.
    const std::optional<std::string>& port() const { return port_; }

    bool operator==(const SummaryURL& other) const { return text_ == other.text_; }

private:
    static std::optional<SummaryURL> parse(std::string_view base, std::string_view reference);

    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::optional<std::string> port_;
};

}  // namespace sorvane::workspace
