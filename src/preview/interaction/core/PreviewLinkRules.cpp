/*
 * Decides from a URL and the current asset base what a link does and what its menu offers, without
 * opening anything or keeping state. Both classifyActivatedLink and linkMenu consult
 * inDocumentFragment to recognise links into the shown page, and linkedDocumentFile to map asset
 * URLs to files, so a click and the menu agree on the file. Files become file URLs through
 * localLinkTarget.
 */
#include "preview/interaction/core/PreviewLinkRules.h"

#include "preview/core/AssetURLs.h"
#include "preview/interaction/core/LinkURL.h"
#include "render/links/LinkApproval.h"
#include "platform/text/PercentDecoding.h"

#include <glib.h>

#include <array>
#include <memory>

namespace sorvane::preview::interaction {
namespace {

constexpr std::string_view kAssetScheme = "md-asset";
// Paths below this prefix are the page's own library files; linkedDocumentFile gives no file for
// them.
constexpr std::string_view kVendorPrefix = "/__vendor/";

std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

}  // namespace

// "Notes.MD" counts as Markdown. A file named just ".md" does not, since a leading dot starts no
// extension.
bool isMarkdownFile(const std::filesystem::path& file) {
    static constexpr std::array<std::string_view, 6> kExtensions = {"md", "markdown", "mdown", "mkdn", "mkd", "mdx"};
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension = lowerAscii(extension.substr(1));
    for (std::string_view known : kExtensions)
        if (extension == known) return true;
    return false;
}

std::optional<std::string> inDocumentFragment(std::string_view url,
                                              const std::optional<std::filesystem::path>& currentAssetBase) {
    const LinkURL parts = LinkURL::parse(url);
    if (!parts.fragment) return std::nullopt;
    // An empty fragment ("#" alone) names the top of the page, which the
    // fragment lookup knows; it is not a link to the document's folder.
    auto fragment = platform::percentDecodedUtf8(*parts.fragment);
    if (!fragment) return std::nullopt;
    // A query, even an empty one, means the link is not treated as a jump within the page.
    if (parts.query) return std::nullopt;
    if (parts.scheme.empty()) return fragment;
    if (parts.scheme == "about") {
        if (url.starts_with("about:blank#")) return fragment;
        return std::nullopt;
    }
    if (parts.scheme != kAssetScheme || (parts.host && !parts.host->empty())) return std::nullopt;
    if (parts.path.empty() || parts.path == "/") return fragment;
    if (!currentAssetBase) return std::nullopt;
    // File names are bytes: a folder need not be named in UTF-8.
    auto path = fileURL(url);
    if (!path) return std::nullopt;
    // A URL that resolves to the asset base itself also names the shown page.
    if (*path == standardizedFilePath(*currentAssetBase)) return fragment;
    return std::nullopt;
}

std::string localLinkTarget(std::string_view linkURL, const std::filesystem::path& file) {
    std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(file.c_str(), nullptr, nullptr), &g_free);
    std::string target = uri ? uri.get() : "file://" + file.string();
    const LinkURL parts = LinkURL::parse(linkURL);
    if (parts.fragment && !parts.fragment->empty()) target += "#" + *parts.fragment;
    return target;
}

// Nothing comes back without an asset base; classifyActivatedLink then ignores the link and
// linkMenu offers no menu.
std::optional<std::filesystem::path> linkedDocumentFile(std::string_view url,
                                                        const std::optional<std::filesystem::path>& currentAssetBase) {
    if (!currentAssetBase) return std::nullopt;
    const LinkURL parts = LinkURL::parse(url);
    if (parts.scheme != kAssetScheme) return std::nullopt;
    if (parts.path.starts_with(kVendorPrefix)) return std::nullopt;
    return fileURL(url);
}

LinkActivation classifyActivatedLink(std::string_view url,
                                     const std::optional<std::filesystem::path>& currentAssetBase) {
    // Must come first: a link into the page can carry the asset scheme too and would otherwise be
    // handled as a file.
    if (auto fragment = inDocumentFragment(url, currentAssetBase)) return ScrollToFragment{*fragment};
    if (LinkURL::parse(url).scheme == kAssetScheme) {
        auto file = linkedDocumentFile(url, currentAssetBase);
        if (!file) return IgnoreLink{};
        if (!isMarkdownFile(*file)) return OpenLocalFile{*file};
        return OpenMarkdownDocument{localLinkTarget(url, *file)};
    }
    return OpenExternalLink{std::string(url)};
}

std::optional<LinkMenu> linkMenu(std::string_view url, const std::optional<std::filesystem::path>& currentAssetBase) {
    const LinkURL parts = LinkURL::parse(url);
    std::string target;
    if (parts.scheme == kAssetScheme) {
        auto file = linkedDocumentFile(url, currentAssetBase);
        if (!file) return std::nullopt;
        target = localLinkTarget(url, *file);
    } else {
        // Schemes are compared in lower case here, so "HTTPS:" is accepted like "https:".
        const std::string scheme = lowerAscii(parts.scheme);
        const bool listed = scheme == "https" || scheme == "http" || scheme == "mailto" || scheme == "file";
        // A scheme outside the four above still gets a menu if the shared approval rules count it
        // as external.
        if (!listed && !render::isExternalLinkScheme(url)) return std::nullopt;
        target = std::string(url);
    }
    LinkMenu menu{std::string(url), std::nullopt, target};
    const LinkURL targetParts = LinkURL::parse(target);
    // Covers asset links, whose target is now a file URL, as well as links written with "file:". A
    // jump within the page gets no new-window item.
    if (lowerAscii(targetParts.scheme) == "file" && !inDocumentFragment(url, currentAssetBase)) {
        // The path is decoded first, so that an extension written as "m%64" is still recognised as
        // "md".
        if (isMarkdownFile(percentDecodeLinkPath(targetParts.path))) menu.newWindowURL = target;
    }
    return menu;
}

}  // namespace sorvane::preview::interaction
