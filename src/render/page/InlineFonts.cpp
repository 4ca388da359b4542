/*
 * Rewrites a stylesheet so that its font references carry the font bytes themselves as base64 data
 * URLs. A single pass finds each reference by its fixed prefix, loads the named file from the
 * vendor folder and copies the text between references unchanged. A reference whose font cannot be
 * loaded is cut out of its source list.
 */
#include "render/page/detail/InlineFonts.h"

#include "platform/files/FileReading.h"
#include "render/highlighter/VendorFiles.h"

namespace sorvane::render::MarkdownHTML::detail {
namespace {

constexpr std::string_view kFontURLPrefix = "url(md-asset:///__vendor/fonts/";

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each group of three bytes, the last one perhaps partial, becomes four characters: 4 bytes
    // give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the
        // other bits. "Man" becomes "TWFu".
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes remain, padded to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The data: URL of a shipped WOFF2 font, or nothing.
std::optional<std::string> fontDataURL(std::string_view fileName)
{
    constexpr std::string_view kWoff2 = ".woff2";
    // Only a plain file name is accepted, since it is joined to a folder path below.
    if (!fileName.ends_with(kWoff2) || fileName.find('/') != std::string_view::npos ||
        fileName.find("..") != std::string_view::npos)
        return std::nullopt;
    // The suffix is removed because vendorFileURL() adds the extension again.
    const auto path = vendorFileURL(fileName.substr(0, fileName.size() - kWoff2.size()), "woff2", "Vendor/KaTeX/fonts");
    if (!path) return std::nullopt;
    auto bytes = platform::readWholeFile(*path);
    if (!bytes) return std::nullopt;
    return "url(data:font/woff2;base64," + base64(bytes.value()) + ")";
}

}  // namespace

std::string stylesheetWithInlineFonts(std::string_view css)
{
    std::string out;
    out.reserve(css.size() * 2);
    std::size_t copied = 0;
    for (std::size_t at = css.find(kFontURLPrefix); at != std::string_view::npos; at = css.find(kFontURLPrefix, at)) {
        const std::size_t close = css.find(')', at);
        // An unclosed reference ends the pass; the final append copies it as it stands.
        if (close == std::string_view::npos) break;
        const std::string_view fileName = css.substr(at + kFontURLPrefix.size(), close - at - kFontURLPrefix.size());
        // The source entry runs to its format hint, if it has one.
        std::size_t end = close + 1;
        if (css.substr(end).starts_with(" format(")) {
            const std::size_t hintClose = css.find(')', end);
            if (hintClose != std::string_view::npos) end = hintClose + 1;
        }
        if (auto url = fontDataURL(fileName)) {
            out.append(css.substr(copied, at - copied));
            out += *url;
            // Puts back the format hint, which lies between the closing bracket and the end of the
            // entry.
            out.append(css.substr(close + 1, end - close - 1));
        } else {
            // Drop the entry with the comma that joins it to the list.
            std::size_t from = at;
            // The comma before the entry is taken only if it has not been consumed yet; otherwise
            // the one after it goes. If the first of three entries is missing, its following comma
            // goes and the second entry starts the list.
            if (from > copied && css[from - 1] == ',') --from;
            else if (end < css.size() && css[end] == ',') ++end;
            out.append(css.substr(copied, from - copied));
        }
        copied = end;
        at = end;
    }
    out.append(css.substr(copied));
    return out;
}

}  // namespace sorvane::render::MarkdownHTML::detail
