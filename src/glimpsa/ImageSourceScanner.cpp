#include "glimpsa/detail/ImageSourceScanner.h"

namespace sorvane::glimpsa::detail {
namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Bytes of non-ASCII characters count as word characters: they are letters
// far more often than not, and "<img" followed by a letter is another tag.
bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

// White space, "src", white space, "=", white space and a quote at `at`:
// the offset just after the quote, else nothing.
std::optional<std::size_t> srcAttributeAt(std::string_view html, std::size_t at)
{
    if (at >= html.size() || !isSpace(html[at])) return std::nullopt;
    std::size_t i = at + 1;
    if (!startsWithNoCase(html, i, "src")) return std::nullopt;
    i += 3;
    while (i < html.size() && isSpace(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') return std::nullopt;
    ++i;
    while (i < html.size() && isSpace(html[i])) ++i;
    if (i >= html.size() || (html[i] != '"' && html[i] != '\'')) return std::nullopt;
    return i + 1;
}

}  // namespace

// The source of the img tag starting at `start`, if it has one.
std::optional<ImageSource> ImageSourceScanner::sourceOfTag(std::size_t start)
{
    const std::string_view html = html_;
    std::size_t i = start + 4;
    if (i < html.size() && isWordByte(html[i])) return std::nullopt;
    if (visited_.empty()) visited_.resize(html.size());
    while (i < html.size()) {
        if (visited_[i]) return std::nullopt;
        visited_[i] = true;
        if (const auto afterQuote = srcAttributeAt(html, i)) {
            const char quote = html[*afterQuote - 1];
            const std::size_t close = html.find(quote, *afterQuote);
            // With no closing quote the value cannot end, and the quote
            // cannot be skipped as a whole value either.
            if (close == std::string_view::npos) return std::nullopt;
            return ImageSource{start, *afterQuote, close, close + 1};
        }
        const char c = html[i];
        if (c == '>') return std::nullopt;
        if (c == '"' || c == '\'') {
            const std::size_t close = html.find(c, i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            i = close + 1;
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<ImageSource> ImageSourceScanner::find(std::size_t from)
{
    const std::string_view html = html_;
    for (std::size_t at = from; at + 4 <= html.size(); ++at) {
        at = html.find('<', at);
        if (at == std::string_view::npos) break;
        if (!startsWithNoCase(html, at + 1, "img")) continue;
        if (auto source = sourceOfTag(at)) return source;
    }
    return std::nullopt;
}

}  // namespace sorvane::glimpsa::detail
