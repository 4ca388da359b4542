/*
 * Pins down what a link in the preview does when it is activated and which entries its context
 * menu offers. Both functions take the URL as text and the folder of the document, if there is
 * one, and both are checked through tables. Activation yields one of several outcomes: scroll
 * within the page, open a Markdown document, open a local file, hand the URL on as external, or
 * ignore it. The menu is either a set of targets or nothing.
 */
#include "preview/interaction/core/PreviewLinkRules.h"

#include <gtest/gtest.h>

namespace sorvane::preview::interaction {
namespace {

namespace fs = std::filesystem;

// The space matters: it appears as %20 in the URLs below, so a match with this folder works only
// after the URL's path has been decoded.
const std::optional<fs::path> kFolder = fs::path("/home/ann/My Notes");
const std::optional<fs::path> kNoFolder = std::nullopt;

struct ActivationCase {
    std::string name;
    std::string url;
    std::optional<fs::path> base;
    // Holds one outcome with its data, so a row fails both on the wrong kind of outcome and on the
    // right kind with a different string.
    LinkActivation expected;
};

// Local targets leave in two forms. A Markdown file becomes a file URL that keeps its escapes and
// fragment, such as "b.md#part%202", while other files and folders become a decoded path such as
// "/home/ann/My Notes".
class ActivatedLinkTest : public ::testing::TestWithParam<ActivationCase> {};

// Links that are not ours pass through byte for byte. That covers "other.md" without a scheme and
// even "MD-ASSET:", since the asset scheme is matched with its case.
TEST_P(ActivatedLinkTest, Classifies) {
    EXPECT_EQ(classifyActivatedLink(GetParam().url, GetParam().base), GetParam().expected);
}

// A fragment scrolls only if the rest of the URL is the document's own folder, with or without a
// trailing slash, and has no query: "?q=1#intro" opens the folder instead. The fragment is
// decoded, so "caf%C3%A9" arrives as "café", and an empty one means the top. "%E9" alone is not
// UTF-8, so that link opens the folder, yet the same byte in a folder name still matches, because
// paths are compared as bytes. Asset links are ignored when they name a host, point into
// "__vendor", or name a file while no folder is known.
INSTANTIATE_TEST_SUITE_P(
    Table, ActivatedLinkTest,
    ::testing::Values(
        ActivationCase{"bareFragmentInFolder", "md-asset:///home/ann/My%20Notes/#intro", kFolder,
                       ScrollToFragment{"intro"}},
        ActivationCase{"folderWithoutTrailingSlash", "md-asset:///home/ann/My%20Notes#intro", kFolder,
                       ScrollToFragment{"intro"}},
        ActivationCase{"encodedFragmentArrivesDecoded", "md-asset:///home/ann/My%20Notes/#caf%C3%A9", kFolder,
                       ScrollToFragment{"café"}},
        ActivationCase{"fragmentWithoutFolder", "md-asset:///#intro", kNoFolder, ScrollToFragment{"intro"}},
        ActivationCase{"relativeFragment", "#intro", kFolder, ScrollToFragment{"intro"}},
        ActivationCase{"aboutBlankFragment", "about:blank#x", kNoFolder, ScrollToFragment{"x"}},
        ActivationCase{"aboutOtherIsRefusedLater", "about:config#x", kFolder, OpenExternalLink{"about:config#x"}},
        ActivationCase{"queryIsNeverSameDocument", "md-asset:///home/ann/My%20Notes/?q=1#intro", kFolder,
                       OpenLocalFile{"/home/ann/My Notes"}},
        ActivationCase{"emptyFragmentIsTheTop", "md-asset:///home/ann/My%20Notes/#", kFolder,
                       ScrollToFragment{""}},
        ActivationCase{"emptyFragmentWithoutFolderIsTheTop", "md-asset:///#", kNoFolder, ScrollToFragment{""}},
        ActivationCase{"bareHashIsTheTop", "#", kFolder, ScrollToFragment{""}},
        ActivationCase{"emptyFragmentOfOtherFolderOpensIt", "md-asset:///home/ann/Other/#", kFolder,
                       OpenLocalFile{"/home/ann/Other"}},
        ActivationCase{"badlyEncodedFragment", "https://example.org/#%ZZ", kFolder,
                       OpenExternalLink{"https://example.org/#%ZZ"}},
        ActivationCase{"fragmentThatIsNotUtf8", "md-asset:///home/ann/My%20Notes/#%E9", kFolder,
                       OpenLocalFile{"/home/ann/My Notes"}},
        ActivationCase{"truncatedEscapeInFragment", "#ab%4", kFolder, OpenExternalLink{"#ab%4"}},
        ActivationCase{"assetSchemeInOtherCaseIsNotOurs", "MD-ASSET:///home/ann/My%20Notes/b.md", kFolder,
                       OpenExternalLink{"MD-ASSET:///home/ann/My%20Notes/b.md"}},
        ActivationCase{"fragmentInFolderNamedInOtherBytesThanUtf8", "md-asset:///home/ann/Caf%E9/#intro",
                       fs::path("/home/ann/Caf\xE9"), ScrollToFragment{"intro"}},
        ActivationCase{"otherFolderFragment", "md-asset:///home/ann/Other/#intro", kFolder,
                       OpenLocalFile{"/home/ann/Other"}},
        ActivationCase{"markdownFileKeepsFragment", "md-asset:///home/ann/My%20Notes/b.md#part%202", kFolder,
                       OpenMarkdownDocument{"file:///home/ann/My%20Notes/b.md#part%202"}},
        ActivationCase{"upperCaseExtensionIsMarkdown", "md-asset:///home/ann/My%20Notes/README.MD", kFolder,
                       OpenMarkdownDocument{"file:///home/ann/My%20Notes/README.MD"}},
        ActivationCase{"textFileOpensAsFile", "md-asset:///home/ann/My%20Notes/notes.txt", kFolder,
                       OpenLocalFile{"/home/ann/My Notes/notes.txt"}},
        ActivationCase{"dotSegmentsRemoved", "md-asset:///home/ann/My%20Notes/../x.pdf", kFolder,
                       OpenLocalFile{"/home/ann/x.pdf"}},
        ActivationCase{"vendorFilesIgnored", "md-asset:///__vendor/katex.min.js", kFolder, IgnoreLink{}},
        ActivationCase{"fileLinkWithoutFolderIgnored", "md-asset:///tmp/b.md", kNoFolder, IgnoreLink{}},
        ActivationCase{"assetWithHostIgnored", "md-asset://host/tmp/b.md", kFolder, IgnoreLink{}},
        ActivationCase{"webLink", "https://example.org/a#b", kFolder, OpenExternalLink{"https://example.org/a#b"}},
        ActivationCase{"customScheme", "zotero://select/items/1", kFolder,
                       OpenExternalLink{"zotero://select/items/1"}},
        ActivationCase{"noScheme", "other.md", kFolder, OpenExternalLink{"other.md"}}),
    [](const auto& info) { return info.param.name; });

struct MenuCase {
    std::string name;
    std::string url;
    // Empty when no menu is to be shown, which differs from a menu that lacks one of its entries.
    std::optional<LinkMenu> expected;
};

class LinkMenuTest : public ::testing::TestWithParam<MenuCase> {};

// Each row runs with the folder set. The case without a folder has its own test below.
TEST_P(LinkMenuTest, OffersTheActionsThatApply) { EXPECT_EQ(linkMenu(GetParam().url, kFolder), GetParam().expected); }

// The three strings are the target to open, the one for a new window and the one to copy. Opening
// keeps the asset URL, while the other two use the file URL. The middle one is present only for
// Markdown, so "a.txt" has none. Script and data URLs, vendor files and links without a scheme get
// no menu.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkMenuTest,
    ::testing::Values(
        MenuCase{"webLinkOpenAndCopyOnly", "https://example.org/",
                 LinkMenu{"https://example.org/", std::nullopt, "https://example.org/"}},
        MenuCase{"localMarkdownAllThree", "md-asset:///home/ann/My%20Notes/b.md#x",
                 LinkMenu{"md-asset:///home/ann/My%20Notes/b.md#x", "file:///home/ann/My%20Notes/b.md#x",
                          "file:///home/ann/My%20Notes/b.md#x"}},
        MenuCase{"markdownFileNamedInOtherBytesThanUtf8", "md-asset:///home/ann/My%20Notes/caf%E9.md",
                 LinkMenu{"md-asset:///home/ann/My%20Notes/caf%E9.md", "file:///home/ann/My%20Notes/caf%E9.md",
                          "file:///home/ann/My%20Notes/caf%E9.md"}},
        MenuCase{"localTextFileNoNewWindow", "md-asset:///home/ann/My%20Notes/a.txt",
                 LinkMenu{"md-asset:///home/ann/My%20Notes/a.txt", std::nullopt, "file:///home/ann/My%20Notes/a.txt"}},
        MenuCase{"customScheme", "zotero://x", LinkMenu{"zotero://x", std::nullopt, "zotero://x"}},
        MenuCase{"javascriptNoMenu", "javascript:alert(1)", std::nullopt},
        MenuCase{"dataNoMenu", "data:text/html,x", std::nullopt},
        MenuCase{"vendorNoMenu", "md-asset:///__vendor/a.js", std::nullopt},
        MenuCase{"noSchemeNoMenu", "b.md", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Agrees with activation, where the same kind of link is ignored without a folder. The table's
// tests are registered as "Table/LinkMenuTest", so this plain test does not clash with their
// fixture.
TEST(LinkMenuTest, NoAssetMenuWithoutFolder) { EXPECT_EQ(linkMenu("md-asset:///tmp/b.md", kNoFolder), std::nullopt); }

}  // namespace
}  // namespace sorvane::preview::interaction
