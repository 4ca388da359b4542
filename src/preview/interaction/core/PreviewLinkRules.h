#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvane::preview::interaction {

// ---- How the preview treats a link --------------------------------------------
//
// The page never navigates by itself: every activated link is decided here.
// Relative links arrive resolved against the page's base, an "md-asset" URL
// of the document's folder ("md-asset:///" for a document without one), so a
// bare fragment link arrives as that base with the fragment. Any thread.

/// True for the lower-cased extensions "md", "markdown", "mdown", "mkdn",
/// "mkd" and "mdx".
bool isMarkdownFile(const std::filesystem::path& file);

/// The percent-decoded fragment when `url` points into the current document
/// (whose folder is `currentAssetBase`), else nothing: a fragment that is
/// missing or badly encoded, or a URL with a query, gives nothing. A bare
/// "#" gives the empty fragment, the top of the page.
std::optional<std::string> inDocumentFragment(std::string_view url,
                                              const std::optional<std::filesystem::path>& currentAssetBase);

/// The "file://" URL of `file`, carrying the fragment of `linkURL` when it
/// has a non-empty one (as written, still encoded).
std::string localLinkTarget(std::string_view linkURL, const std::filesystem::path& file);

/// The file an "md-asset" link names, when the document has a folder and the
/// link is not one of the page's own library files; else nothing.
std::optional<std::filesystem::path> linkedDocumentFile(std::string_view url,
                                                        const std::optional<std::filesystem::path>& currentAssetBase);

// What an activated link does.
struct IgnoreLink {
    bool operator==(const IgnoreLink&) const = default;
};
/// Scroll the current document to this decoded fragment.
struct ScrollToFragment {
    std::string fragment;
    bool operator==(const ScrollToFragment&) const = default;
};
/// Open a local Markdown file as a document: a file URL that may carry a
/// fragment.
struct OpenMarkdownDocument {
    std::string fileURL;
    bool operator==(const OpenMarkdownDocument&) const = default;
};
/// Open a local file of another kind in its default application, after the
/// user agreed.
struct OpenLocalFile {
    std::filesystem::path file;
    bool operator==(const OpenLocalFile&) const = default;
};
/// Any other link: through the external-link approval.
struct OpenExternalLink {
    std::string url;
    bool operator==(const OpenExternalLink&) const = default;
};
using LinkActivation = std::variant<IgnoreLink, ScrollToFragment, OpenMarkdownDocument, OpenLocalFile, OpenExternalLink>;

LinkActivation classifyActivatedLink(std::string_view url, const std::optional<std::filesystem::path>& currentAssetBase);

/// The link menu of a right-clicked link: "Open Link" acts on `openURL`
/// exactly as a click; "Open Link in New Window" is offered when
/// `newWindowURL` is set; "Copy Link" copies `copyURL` (for a document file
/// its file URL, not the "md-asset" one).
struct LinkMenu {
    std::string openURL;
    std::optional<std::string> newWindowURL;
    std::string copyURL;
    bool operator==(const LinkMenu&) const = default;
};

/// The menu for `url`, or nothing when the link gets none (a refused scheme,
/// no scheme, an "md-asset" link that names no document file).
std::optional<LinkMenu> linkMenu(std::string_view url, const std::optional<std::filesystem::path>& currentAssetBase);

}  // namespace sorvane::preview::interaction
