#pragma once

#include "workspace/summaries/SummaryURL.h"

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The hosts the summary transport was asked to contact, one set for the
/// whole process under a lock. Every exchange is checked against it before a
/// connection is opened: a host outside the set, or plain http to a host that
/// is not a loopback host, is refused.
namespace SummaryRedirectFence {

/// "已阻止把请求发送到未配置的主机（重定向保护）。"
inline constexpr std::string_view kBlockedMessage = "已阻止把请求发送到未配置的主机（重定向保护）。";

/// Adds the lower-cased host; an absent or empty one is ignored.
void allowHost(std::optional<std::string_view> host);
/// Empties the set (tests only; the application never forgets a host).
void removeAllHosts();
/// The URL's host is in the set, and the URL is https or goes to a loopback host.
bool isAllowed(const std::optional<SummaryURL>& url);

}  // namespace SummaryRedirectFence

}  // namespace sorvane::workspace
