/*
 * Builds the hand-off URLs: the two application functions pass fixed parts and their query pairs
 * to `handoffURL`, which escapes names and values through `percentEncodedQueryValue`. Scheme, host
 * and path go in unescaped, so callers must pass them URL-ready.
 */
#include "document/opentargets/core/HandoffURLs.h"

namespace sorvane::document {
namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncodedQueryValue(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Bytes must be unsigned: a negative `char` would make `c >> 4` index outside `hex`. "é" is C3
    // A9 in UTF-8 and becomes "%C3%A9".
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string handoffURL(std::string_view scheme, std::string_view host, std::string_view path,
                       const std::vector<std::pair<std::string, std::string>>& query)
{
    std::string url;
    url.append(scheme).append("://").append(host).append(path);
    char separator = '?';
    for (const auto& [name, value] : query) {
        url.push_back(separator);
        url.append(percentEncodedQueryValue(name)).push_back('=');
        url.append(percentEncodedQueryValue(value));
        separator = '&';
    }
    return url;
}

std::string codexHandoffURL(const std::string& prompt, const std::string& folder)
{
    return handoffURL("codex", "new", "", {{"prompt", prompt}, {"path", folder}});
}

std::string claudeHandoffURL(const std::string& prompt, const std::string& folder)
{
    return handoffURL("claude", "code", "/new", {{"q", prompt}, {"folder", folder}});
}

}  // namespace sorvane::document
