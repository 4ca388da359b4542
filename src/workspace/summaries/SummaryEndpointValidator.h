#pragma once

#include "workspace/summaries/SummaryResult.h"
#include "workspace/summaries/SummaryURL.h"

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The rules that keep summary requests on the configured service: HTTPS, or
/// plain HTTP only to this machine. Pure functions, any thread.
namespace SummaryEndpointValidator {

/// The message of an address that breaks the endpoint rule.
inline constexpr std::string_view kInsecureEndpointMessage = "服务地址必须使用 HTTPS（本地服务可用 http://localhost）。";

/// "localhost", "::1" and "[::1]" in any letter case, or a dotted IPv4
/// address of four decimal pieces below 256 whose first piece is 127 (empty
/// pieces between dots are dropped before counting). Nothing, an empty host
/// and every other name are not loopback: 127.1, 127.0.0.256, "localhost."
/// and 0.0.0.0 are refused.
bool isLoopbackHost(std::optional<std::string_view> host);

/// Passes an "https" URL, or an "http" one whose host is a loopback host;
/// anything else fails with insecureEndpoint and the message above.
SummaryResult<void> validate(const SummaryURL& url);

/// A redirect stays allowed only to the same host (letter case aside; ports
/// and paths are not compared) and only to "https" or a loopback host.
bool isAllowedRedirect(const SummaryURL& from, const SummaryURL& to);

}  // namespace SummaryEndpointValidator

}  // namespace sorvane::workspace
