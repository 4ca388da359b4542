#include "preview/core/AssetURLs.h"

#include <system_error>
#include <vector>

namespace sorvane::preview {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters a URL path keeps unencoded, as RFC 3986 allows them.
bool isURLPathCharacter(unsigned char c) {
    return isAsciiAlphanumeric(c) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
}

// Parentheses and ";" are encoded as well, so a destination never closes the
// Markdown link early or reads as a parameter.
bool isLinkPathCharacter(unsigned char c) {
    return isAsciiAlphanumeric(c) || std::string_view("-._~!$&'*+,:=@").find(static_cast<char>(c)) !=
                                         std::string_view::npos;
}

template <class Keep>
void appendEncoded(std::string& out, std::string_view text, Keep keep) {
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        }
    }
}

// The length of a URL scheme that `piece` starts with ("Re" in "Re:x"),
// as a URL parser reads one: an ASCII letter, then letters, digits, "+",
// "-" or ".", then ":". 0 when it starts with none.
std::size_t schemeLength(std::string_view piece) {
    if (piece.empty() || !isAsciiAlphanumeric(static_cast<unsigned char>(piece[0])) ||
        (piece[0] >= '0' && piece[0] <= '9'))
        return 0;
    for (std::size_t i = 1; i < piece.size(); ++i) {
        const auto c = static_cast<unsigned char>(piece[i]);
        if (c == ':') return i;
        if (!isAsciiAlphanumeric(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte of the "%XX" escape at `percent`, if it is one.
std::optional<char> escapedByte(std::string_view text, std::size_t percent) {
    if (percent + 2 >= text.size()) return std::nullopt;
    int high = hexValue(text[percent + 1]);
    int low = hexValue(text[percent + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<char>(high * 16 + low);
}

std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) parts.push_back(part.string());
    return parts;
}

}  // namespace

std::filesystem::path standardizedFilePath(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, error);
    auto text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string assetBaseURLString(const std::filesystem::path& folder) {
    std::string path = standardizedFilePath(folder).string();
    if (path.empty() || path.back() != '/') path += '/';
    std::string url = "md-asset://";
    appendEncoded(url, path, isURLPathCharacter);
    return url;
}

std::optional<std::filesystem::path> fileURL(std::string_view assetURL) {
    constexpr std::string_view kPrefix = "md-asset:";
    if (!assetURL.starts_with(kPrefix)) return std::nullopt;
    std::string_view rest = assetURL.substr(kPrefix.size());
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto pathStart = rest.find('/');
        std::string_view authority = rest.substr(0, pathStart);
        if (!authority.empty()) return std::nullopt;
        rest = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
    }
    // A "%" that starts no escape is a "%" of the file's name: a page asks
    // for "50% off.png" as ".../50%%20off.png".
    std::string path = percentDecodeLinkPath(rest);
    if (path.size() <= 1 || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    return standardizedFilePath(path);
}

std::string percentEncodeLinkPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    // A relative path whose first piece starts like "scheme:" reads as an
    // address of that scheme ("Re:Trip-pictures/1.png"): that colon is
    // encoded, so the path still resolves against the document's folder.
    const std::size_t schemeColon = schemeLength(path.substr(0, path.find('/')));
    if (schemeColon != 0) {
        appendEncoded(out, path.substr(0, schemeColon), isLinkPathCharacter);
        out += "%3A";
        path.remove_prefix(schemeColon + 1);
    }
    appendEncoded(out, path, [](unsigned char c) { return c == '/' || isLinkPathCharacter(c); });
    return out;
}

std::string percentDecodeLinkPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%') {
            if (auto byte = escapedByte(path, i)) {
                out += *byte;
                i += 2;
                continue;
            }
        }
        out += path[i];
    }
    return out;
}

std::optional<std::string> relativeFilePath(const std::filesystem::path& document,
                                            const std::filesystem::path& target) {
    if (!document.is_absolute() || !target.is_absolute()) return std::nullopt;
    auto from = components(standardizedFilePath(document));
    auto to = components(standardizedFilePath(target));
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    if (common >= from.size()) return std::nullopt;

    std::vector<std::string> parts(from.size() - common - 1, "..");
    parts.insert(parts.end(), to.begin() + static_cast<std::ptrdiff_t>(common), to.end());
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += '/';
        joined += parts[i];
    }
    return joined;
}

}  // namespace sorvane::preview
