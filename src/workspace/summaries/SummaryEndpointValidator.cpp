/*
 * Decides which addresses a summary request may go to. Schemes and hosts are lower-cased before
 * they are compared, and both validate and isAllowedRedirect use isLoopbackHost for the exception
 * to HTTPS. That check reads only the host's text and looks up no names.
 */
#include "workspace/summaries/SummaryEndpointValidator.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sorvane::workspace::SummaryEndpointValidator {
namespace {

std::string lowered(std::string_view text)
{
    std::string out(text);
    // Only A to Z change, whatever the locale; bytes of non-ASCII characters stay as they are.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// A piece of a dotted address: decimal digits only (no sign, no space),
// valued 0 to 255.
bool isOctetPiece(std::string_view piece)
{
    if (piece.empty()) return false;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Stopping inside the loop keeps a long run of digits from overflowing the int: "999" goes
        // 9, 99, 999 and fails there.
        if (value > 255) return false;
    }
    return true;
}

}  // namespace

bool isLoopbackHost(std::optional<std::string_view> host)
{
    if (!host) return false;
    std::string name = lowered(*host);
    if (name.empty()) return false;
    if (name == "localhost" || name == "::1" || name == "[::1]") return true;
    if (!name.starts_with("127.")) return false;
    std::vector<std::string_view> pieces;
    std::string_view rest(name);
    while (true) {
        std::size_t dot = rest.find('.');
        std::string_view piece = rest.substr(0, dot);
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    return pieces.size() == 4 && pieces[0] == "127" && std::all_of(pieces.begin(), pieces.end(), isOctetPiece);
}

SummaryResult<void> validate(const SummaryURL& url)
{
    std::string scheme = lowered(url.scheme());
    if (scheme == "https") return {};
    if (scheme == "http" && isLoopbackHost(url.host())) return {};
    return SummaryFailure{SummaryFailureCode::insecureEndpoint, std::string(kInsecureEndpointMessage)};
}

bool isAllowedRedirect(const SummaryURL& from, const SummaryURL& to)
{
    // Two absent hosts do not count as the same host.
    if (!from.host() || !to.host()) return false;
    if (lowered(*from.host()) != lowered(*to.host())) return false;
    return lowered(to.scheme()) == "https" || isLoopbackHost(to.host());
}

}  // namespace sorvane::workspace::SummaryEndpointValidator
