#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::document {

/// `text` with every byte but RFC 3986's unreserved characters (letters,
/// digits, "-", ".", "_", "~") written as "%XX", so that "+", "&", "=" and
/// spaces in a query value can never be read two ways.
std::string percentEncodedQueryValue(std::string_view text);

/// "scheme://host/path?name=value&..." with each value percent-encoded;
/// `path` is empty or starts with "/".
std::string handoffURL(std::string_view scheme, std::string_view host, std::string_view path,
                       const std::vector<std::pair<std::string, std::string>>& query);

/// "codex://new?prompt=…&path=…".
std::string codexHandoffURL(const std::string& prompt, const std::string& folder);
/// "claude://code/new?q=…&folder=…".
std::string claudeHandoffURL(const std::string& prompt, const std::string& folder);

}  // namespace sorvane::document
