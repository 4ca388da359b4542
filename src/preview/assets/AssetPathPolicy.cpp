/*
 * Decides which file a URL path may name, in two separate ways. vendorResourcePath() matches names
 * against a fixed table or a strict font pattern and builds the path itself.
 * resolveDocumentAsset() accepts free paths, so it resolves symbolic links first and only then
 * compares the result with the roots through liesUnder(). Nothing is opened here.
 */
#include "preview/assets/AssetPathPolicy.h"

#include "preview/core/AssetURLs.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace sorvane::preview {
namespace {

struct VendorRow {
    std::string_view fileName;
    std::string_view subfolder;
};

constexpr std::array<VendorRow, 5> kVendorTable = {{
    {"katex.min.js", "KaTeX"},
    {"copy-tex.min.js", "KaTeX"},
    {"mermaid.min.js", "Mermaid"},
    {"highlight.min.js", "Highlight"},
    {"purify.min.js", "DOMPurify"},
}};

constexpr std::string_view kVendorPrefix = "/__vendor/";
constexpr std::string_view kFontsPrefix = "fonts/";

// The error_code overload turns a failed lookup into false instead of an exception.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Font names come from the KaTeX stylesheet: letters, digits, "_" and "-".
bool isPlainFontName(std::string_view name) {
    constexpr std::string_view suffix = ".woff2";
    // "KaTeX_Main-Regular.woff2" passes. A bare ".woff2" fails on length, and "../x.woff2" fails
    // in the loop, as neither "." nor "/" is plain; the name therefore cannot leave the fonts
    // folder.
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return false;
    for (char c : name.substr(0, name.size() - suffix.size())) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-';
        if (!plain) return false;
    }
    return true;
}

std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
    // Given a null buffer, realpath() allocates the result with malloc, hence std::free. It fails
    // when a component of the path is missing.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

// The URL without its query and fragment, which never name a file.
std::string_view withoutQuery(std::string_view url) {
    auto end = url.find_first_of("?#");
    return end == std::string_view::npos ? url : url.substr(0, end);
}

}  // namespace

std::optional<std::filesystem::path> vendorResourcePath(std::string_view urlPath,
                                                        const std::filesystem::path& vendorFolder) {
    if (urlPath.substr(0, kVendorPrefix.size()) != kVendorPrefix || !vendorFolder.is_absolute()) return std::nullopt;
    std::string_view name = urlPath.substr(kVendorPrefix.size());
    if (name.substr(0, kFontsPrefix.size()) == kFontsPrefix) {
        std::string_view font = name.substr(kFontsPrefix.size());
        if (!isPlainFontName(font)) return std::nullopt;
        auto path = vendorFolder / "KaTeX" / "fonts" / std::string(font);
        if (isRegularFile(path)) return path;
        return std::nullopt;
    }
    for (const auto& row : kVendorTable) {
        // The whole name must equal a table entry, so a name with extra folders never reaches the
        // file system.
        if (row.fileName != name) continue;
        for (auto path : {vendorFolder / std::string(row.subfolder) / std::string(name), vendorFolder / std::string(name)}) {
            if (isRegularFile(path)) return path;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Only `root` is resolved here; `resolved` is compared as text, so a path still holding links or
// ".." would give a wrong answer.
bool liesUnder(const std::filesystem::path& resolved, const std::filesystem::path& root) {
    auto resolvedRoot = realPath(root);
    if (!resolvedRoot) return false;
    const std::string base = resolvedRoot->string();
    const std::string path = resolved.string();
    if (path == base) return true;
    // The general test below would look for a second "/" at index 1, which ordinary paths under
    // "/" lack.
    if (base == "/") return !path.empty() && path.front() == '/';
    // The "/" after the base keeps sibling folders apart: with base "/srv/doc" (8 characters),
    // "/srv/doc/a.png" has "/" at index 8 and passes, while "/srv/docs/a.png" has "s" there and
    // fails.
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

std::variant<std::filesystem::path, AssetRequestError> resolveDocumentAsset(std::string_view assetURL,
                                                                           const AssetRoots& roots) {
    auto file = fileURL(withoutQuery(assetURL));
    if (!file) return AssetRequestError::badURL;
    const std::string text = file->string();
    // realpath() reads a C string and would stop at the NUL, resolving a shorter path than the URL
    // named.
    if (text.find('\0') != std::string::npos) return AssetRequestError::badURL;
    auto resolved = realPath(*file);
    if (!resolved) return AssetRequestError::fileDoesNotExist;
    for (const auto& root : {roots.documentFolder, roots.projectFolder, roots.libraryRoot}) {
        if (root && liesUnder(*resolved, *root)) return *resolved;
    }
    return AssetRequestError::notPermitted;
}

}  // namespace sorvane::preview
