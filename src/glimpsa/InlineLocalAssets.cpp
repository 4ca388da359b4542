/*
 * Swaps local picture sources in HTML for embedded data in two passes. `inline_` resolves each
 * scanned source to a file, checks its size and content, and stores the bytes under an identifier
 * written into the page; `embedAsDataURIs` later looks those identifiers up and writes the bytes
 * out as Base64. Both passes copy the text between sources verbatim and use `copied` to mark how
 * far the input has been written. The path helpers decide which files a source may name.
 */
#include "glimpsa/InlineLocalAssets.h"

#include "glimpsa/detail/ContentTypes.h"
#include "glimpsa/detail/ImageSourceScanner.h"
#include "platform/files/FileReading.h"
#include "platform/filetypes/FileTypes.h"
#include "platform/text/PercentDecoding.h"
#include "platform/text/Utf8.h"

#include <glib.h>
#include <unicode/uchar.h>

namespace sorvane::glimpsa::InlineLocalAssets {
namespace {

namespace fs = std::filesystem;

// Dot segments removed and no trailing separator, so that prefix tests
// compare whole components.
std::string standardised(const fs::path& path)
{
    // "/a/b/../c/" becomes "/a/c"; a lone "/" is kept, since an empty text would no longer mean
    // the root.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool isRefused(std::string_view text)
{
    return text.empty() || text.front() == '#' || text.starts_with("//") || hasURLScheme(text);
}

std::string base64(std::string_view data)
{
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size());
    std::string out = encoded;
    g_free(encoded);
    return out;
}

std::string extensionOf(const fs::path& file)
{
    return platform::lowercasedPathExtension(file.filename().string());
}

}  // namespace

bool hasURLScheme(std::string_view text)
{
    const std::size_t colon = text.find(':');
    // Without a colon, or with nothing before it, there is no scheme.
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = text.substr(0, colon);
    // Bytes that are not UTF-8 (a decoded file name) are no letters.
    if (!platform::isValidUtf8(scheme)) return false;
    std::size_t at = 0;
    bool first = true;
    while (at < scheme.size()) {
        const char32_t c = platform::decodeUtf8(scheme, at);
        const auto category = U_GET_GC_MASK(static_cast<UChar32>(c));
        const bool letter = (category & U_GC_L_MASK) != 0;
        const bool number = (category & U_GC_N_MASK) != 0;
        // A "/" before the colon fails this test, so "img/a:b.png" counts as a path and not as a
        // URL.
        if (first ? !letter : !(letter || number || c == '+' || c == '.' || c == '-')) return false;
        first = false;
    }
    return true;
}

bool isInside(const fs::path& candidate, const fs::path& root)
{
    const std::string path = standardised(candidate);
    const std::string base = standardised(root);
    if (path == base) return true;
    // The root already ends in the separator, so the general test below would look for a second
    // "/" at index 1 and reject "/a".
    if (base == "/") return path.starts_with("/");
    // The length test keeps the index in range. With base "/docs", "/docs-old/a.png" has "-" at
    // index 5 and is outside, while "/docs/a.png" has "/" there.
    return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
}

std::optional<fs::path> resolveLocalFile(std::string_view source, const fs::path& baseFolder)
{
    const std::string decoded = decodeHTMLEntities(source);
    if (isRefused(decoded)) return std::nullopt;
    const bool absolute = decoded.front() == '/';
    const std::string path = platform::percentDecodedBytes(decoded).value_or(decoded);
    // Checked again because decoding can produce what was refused above: "%23a" turns into "#a",
    // and "%2Fetc" turns into an absolute path.
    if (isRefused(path) || (path.front() == '/') != absolute) return std::nullopt;
    // A file name cannot hold NUL; the file system would read the path only
    // up to it, a different file from the one checked here.
    if (path.find('\0') != std::string::npos) return std::nullopt;

    const fs::path root = fs::path(standardised(baseFolder));
    // Normalising comes before the inside test, so "../a.png" against "/docs" is judged as
    // "/a.png", which is outside and must pass the picture-type test below.
    const fs::path resolved = fs::path(standardised(absolute ? fs::path(path) : root / path));
    if (isInside(resolved, root)) return resolved;
    const auto type = detail::contentTypeForExtension(extensionOf(resolved));
    if (type && detail::isImageType(*type)) return resolved;
    return std::nullopt;
}

Result inline_(std::string_view html, const fs::path& baseFolder, std::int64_t maxFileBytes,
               std::int64_t maxTotalBytes)
{
    detail::ImageSourceScanner scanner(html);
    auto source = scanner.find(0);
    if (!source) return Result{std::string(html), {}};

    Result result;
    result.html.reserve(html.size());
    std::map<std::string, std::string, std::less<>> identifiers;
    std::int64_t total = 0;
    std::size_t copied = 0;
    // A negative limit cast directly to unsigned would become a huge one, so it is raised to 0
    // first.
    const std::uint64_t fileLimit = maxFileBytes > 0 ? static_cast<std::uint64_t>(maxFileBytes) : 0;

    // Writes the tag from "<" through the opening quote, then the new value, then the closing
    // quote, so other attributes before the source survive.
    const auto writeReference = [&](const detail::ImageSource& at, const std::string& identifier) {
        result.html.append(html.substr(at.begin, at.valueBegin - at.begin));
        result.html += "cid:" + identifier;
        result.html.append(html.substr(at.valueEnd, at.end - at.valueEnd));
    };

    for (; source; source = scanner.find(source->end)) {
        result.html.append(html.substr(copied, source->begin - copied));
        copied = source->end;
        const std::string_view value = html.substr(source->valueBegin, source->valueEnd - source->valueBegin);
        // Looked up by the raw value, so a repeat reuses the identifier and is not counted against
        // the total again. Two spellings of one file become two attachments. Sources that failed
        // are not remembered and are tried anew.
        if (const auto known = identifiers.find(value); known != identifiers.end()) {
            writeReference(*source, known->second);
            continue;
        }
        const std::string_view unchanged = html.substr(source->begin, source->end - source->begin);
        const auto file = resolveLocalFile(value, baseFolder);
        if (!file) {
            result.html.append(unchanged);
            continue;
        }
        // Reading with the per-file limit refuses a larger file without
        // reading all of it.
        auto bytes = platform::readWholeFile(*file, fileLimit);
        // The order matters: the result is tested before its value is used, and the size before
        // the content, so a file over the budget is not parsed. With 6 MiB of 8 used, a 3 MiB file
        // is left out, yet a later 1 MiB file still fits.
        if (!bytes || static_cast<std::int64_t>(bytes.value().size()) > maxTotalBytes - total ||
            !isDisplayableImage(bytes.value(), *file)) {
            result.html.append(unchanged);
            continue;
        }
        // Numbered by the attachments stored so far, so a refused source leaves no gap.
        std::string identifier = "md-asset-" + std::to_string(result.attachments.size());
        // The size must be added before the next line moves the bytes away.
        total += static_cast<std::int64_t>(bytes.value().size());
        result.attachments.emplace(identifier, Attachment{std::move(bytes.value()), extensionOf(*file)});
        identifiers.emplace(std::string(value), identifier);
        writeReference(*source, identifier);
    }
    // Writes what follows the last source; the loop only writes text up to and including a source.
    result.html.append(html.substr(copied));
    return result;
}

std::string embedAsDataURIs(std::string_view html, const std::map<std::string, Attachment>& attachments)
{
    detail::ImageSourceScanner scanner(html);
    auto source = scanner.find(0);
    if (!source) return std::string(html);
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (; source; source = scanner.find(source->end)) {
        out.append(html.substr(copied, source->begin - copied));
        copied = source->end;
        const std::string_view value = html.substr(source->valueBegin, source->valueEnd - source->valueBegin);
        // The 4 skips "cid:". A source with another prefix or an unknown identifier gets `end()`
        // and is copied as it stands.
        const auto attachment = value.starts_with("cid:") ? attachments.find(std::string(value.substr(4)))
                                                          : attachments.end();
        if (attachment == attachments.end()) {
            out.append(html.substr(source->begin, source->end - source->begin));
            continue;
        }
        const std::string mime =
            mimeTypeForExtension(attachment->second.pathExtension).value_or("application/octet-stream");
        out.append(html.substr(source->begin, source->valueBegin - source->begin));
        out += "data:" + mime + ";base64," + base64(attachment->second.data);
        out.append(html.substr(source->valueEnd, source->end - source->valueEnd));
    }
    out.append(html.substr(copied));
    return out;
}

}  // namespace sorvane::glimpsa::InlineLocalAssets
