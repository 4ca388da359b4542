#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

/// A quick, allocation-free test: could the text hold a bare web address
/// ("http" in any case)? With `includingEscapes`, any "&" or backslash also
/// answers true (an entity or escape may spell one out after parsing).
bool mayContainBareURL(std::string_view text, bool includingEscapes);

/// One bare http(s) address found in plain text.
struct BareURLMatch {
    std::size_t begin = 0;  // byte range of the address as written
    std::size_t end = 0;
    std::string absoluteURL;
    bool operator==(const BareURLMatch&) const = default;
};

/// Every address that starts with "http://" or "https://" (any case), found
/// and delimited as GitHub's extended autolinks are: it starts at the text's
/// start or after white space or one of `*_~(`, needs a host name, runs to
/// white space or "<", and loses trailing punctuation, an unbalanced ")", a
/// trailing entity-like "&name;" and any other trailing ";". Thread-safe, no
/// state.
std::vector<BareURLMatch> findBareURLs(std::string_view text);

}  // namespace sorvane::render
