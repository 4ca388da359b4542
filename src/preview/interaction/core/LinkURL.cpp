/*
 * Splits a reference by taking pieces off one shrinking view, in an order that matters because a
 * delimiter may be plain text inside a later piece.
 */
#include "preview/interaction/core/LinkURL.h"

namespace sorvane::preview::interaction {
namespace {

// Plain ASCII ranges, independent of the locale.
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSchemeCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

LinkURL LinkURL::parse(std::string_view text) {
    LinkURL url;
    std::string_view rest = text;
    // In "docs/a:b.md" the slash before the colon is no scheme character, so the whole text stays
    // a path.
    if (auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0 && isAsciiLetter(rest.front())) {
        bool valid = true;
        for (char c : rest.substr(0, colon)) valid = valid && isSchemeCharacter(c);
        if (valid) {
            url.scheme = std::string(rest.substr(0, colon));
            rest.remove_prefix(colon + 1);
        }
    }
    // Cut before the query: "a.md#x?y" has the fragment "x?y" and no query. A bare "#" gives a
    // fragment that is set but empty.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        url.host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    url.path = std::string(rest);
    return url;
}

}  // namespace sorvane::preview::interaction
