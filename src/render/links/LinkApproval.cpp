/*
 * Decides from a URL's scheme whether a link is refused, opened or put to the user, and records
 * lasting approvals. The decision parses the scheme, tries the two fixed lists and then looks up a
 * stored flag. When the answer is to ask, the user's reply comes back through the response
 * handler, which may store that flag before opening the link. Reader and writer build the flag's
 * name with the same key function, so they agree on it.
 */
#include "render/links/LinkApproval.h"

#include <array>

namespace sorvane::render {
namespace {

// Entries must be lower case, because the lookup compares exactly and linkScheme() lowers what it
// returns.
constexpr std::array<std::string_view, 8> kBlockedSchemes = {
    "javascript", "vbscript", "data", "file", "about", "blob", "filesystem", "md-asset",
};

// The application's own scheme is not here: a document must not drive the
// application's URL handler without the user's say.
constexpr std::array<std::string_view, 3> kOpenSchemes = {"http", "https", "mailto"};

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view scheme)
{
    for (std::string_view member : set)
        if (member == scheme) return true;
    return false;
}

}  // namespace

std::string linkScheme(std::string_view url)
{
    // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (url.empty() || !isAsciiLetter(url.front())) return {};
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        // A character outside the scheme set before any colon means there is no scheme: "a/b:c"
        // stops at the slash and gives an empty result.
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
        scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    // The text ended without a colon, as in "readme.md", so it has no scheme.
    return {};
}

bool isExternalLinkScheme(std::string_view url)
{
    const std::string scheme = linkScheme(url);
    return !scheme.empty() && !contains(kBlockedSchemes, scheme);
}

std::string approvedLinkSchemeKey(std::string_view scheme, const platform::UserDefaults* defaults)
{
    std::string generation = "initial";
    if (defaults)
        if (auto stored = defaults->stringValue(kApprovedLinkSchemesGenerationKey)) generation = *stored;
    // With no stored generation, scheme "Foo" gives "Sorvane.approvedLinkSchemes.initial.foo".
    std::string key = "Sorvane.approvedLinkSchemes." + generation + ".";
    for (char c : scheme) key.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return key;
}

LinkSchemeDecision linkSchemeDecision(std::string_view url, const platform::UserDefaults* defaults)
{
    const std::string scheme = linkScheme(url);
    // Tested before the stored approvals, so an approval flag in the suite cannot open a refused
    // scheme.
    if (scheme.empty() || contains(kBlockedSchemes, scheme)) return LinkSchemeDecision::blocked;
    if (contains(kOpenSchemes, scheme)) return LinkSchemeDecision::open;
    if (defaults && defaults->boolValue(approvedLinkSchemeKey(scheme, defaults)).value_or(false))
        return LinkSchemeDecision::open;
    return LinkSchemeDecision::ask;
}

void approveLinkScheme(std::string_view url, platform::UserDefaults* defaults)
{
    if (!defaults || !isExternalLinkScheme(url)) return;
    defaults->setBool(approvedLinkSchemeKey(linkScheme(url), defaults), true);
}

void handleLinkApprovalResponse(LinkApprovalResponse response, std::string_view url,
                                platform::UserDefaults* defaults, const std::function<void(std::string_view)>& open)
{
    switch (response) {
    case LinkApprovalResponse::alwaysAllow:
        // Approval does nothing without a suite, yet the link still opens through the
        // fall-through.
        approveLinkScheme(url, defaults);
        [[fallthrough]];
    case LinkApprovalResponse::allow:
        if (open) open(url);
        return;
    case LinkApprovalResponse::cancel:
        return;
    }
}

}  // namespace sorvane::render
