#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::glimpsa::InlineLocalAssets {

// ---- Embedding a document's local pictures ----------------------------------------
//
// The plug-in's page is loaded from a string, so it cannot fetch files from
// disk itself. `inline_` rewrites the quoted src of every img tag that names
// a local picture to "cid:md-asset-N" and returns the picture's bytes under
// that identifier; `embedAsDataURIs` turns those references into data: URIs
// for a web view of our own. Every candidate must be a real picture by its
// bytes (WebP, AVIF, a raster format GdkPixbuf decodes, or an SVG
// document), wherever it lies: a Markdown file from an untrusted archive
// must not be able to pull a key or a .env file into a scripted page. Pure
// apart from reading files; any thread; never fails (a source that is not
// embedded stays as written).

/// One embedded file: its bytes and the lower-cased extension of its name
/// (possibly empty).
struct Attachment {
    std::string data;
    std::string pathExtension;
    bool operator==(const Attachment&) const = default;
};

struct Result {
    std::string html;
    /// Identifier ("md-asset-N") to attachment.
    std::map<std::string, Attachment> attachments;
    bool operator==(const Result&) const = default;
};

/// The limits every caller passes: 4 MiB per file, 8 MiB per page.
inline constexpr std::int64_t kMaxFileBytes = 4'194'304;
inline constexpr std::int64_t kMaxTotalBytes = 8'388'608;

/// Rewrites the img sources of `html` that resolve (against `baseFolder`,
/// the folder that holds the document) to a picture no larger than
/// `maxFileBytes` and that still fits in `maxTotalBytes` with the pictures
/// embedded before it. A source written twice the same way is read once.
Result inline_(std::string_view html, const std::filesystem::path& baseFolder, std::int64_t maxFileBytes,
               std::int64_t maxTotalBytes);

/// Replaces every "cid:" img source of a known attachment with a data: URI
/// (Base64, the MIME type of its extension or application/octet-stream).
std::string embedAsDataURIs(std::string_view html, const std::map<std::string, Attachment>& attachments);

// ---- Helpers, each usable on its own -----------------------------------------------

/// The file a raw src value names, or nothing: character references are
/// decoded, then percent escapes (to bytes, which need not be UTF-8; with a
/// "%" that starts no escape the text stays as written); sources with a
/// scheme, starting with "#" or "//", or whose leading "/" appears or
/// vanishes by percent-decoding are refused; a file outside `baseFolder` is
/// named only when its extension is a picture type. Dot segments are
/// removed; symbolic links are not resolved.
std::optional<std::filesystem::path> resolveLocalFile(std::string_view source, const std::filesystem::path& baseFolder);

/// Decodes &amp; &lt; &gt; &quot; (also in capitals), &apos; and numeric
/// references; any other named reference stays as written.
std::string decodeHTMLEntities(std::string_view text);

/// The UTF-8 text of a numeric character reference's value: 0x80-0x9F as
/// Windows-1252 where it defines a character, U+FFFD for 0, surrogates and
/// values above U+10FFFF.
std::string character(std::uint64_t codePoint);

/// Whether the text starts with a URL scheme: a letter, then letters,
/// numbers, "+", "." or "-" (Unicode letters and numbers), then ":".
bool hasURLScheme(std::string_view text);

/// Whether `candidate` is `root` or lies below it (both without dot
/// segments); a sibling whose name merely starts with root's is not inside.
bool isInside(const std::filesystem::path& candidate, const std::filesystem::path& root);

/// Whether the bytes are an XML document whose first element is svg (with
/// or without a prefix). Parsed without network access or entity expansion,
/// stopped at the first element.
bool isSVGDocument(std::string_view data);

/// Whether the bytes are a picture: an SVG document for a file named as
/// SVG, else a WebP or AVIF picture or a format GdkPixbuf recognises
/// holding at least one image.
bool isDisplayableImage(std::string_view data, const std::filesystem::path& file);

/// The MIME type of a file-name extension, or nothing when the desktop's
/// type database knows none.
std::optional<std::string> mimeTypeForExtension(std::string_view pathExtension);

}  // namespace sorvane::glimpsa::InlineLocalAssets
