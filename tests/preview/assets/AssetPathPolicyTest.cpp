/*
 * Follows a page's asset request from address to bytes: resolving the URL against the allowed
 * roots, opening the file, choosing a MIME type, finding bundled library files, and the scheme
 * object that joins these steps. Two fixtures build real folders on disk, one for documents and
 * one for libraries, because links, pipes and sizes matter to the outcome. Failures come back as
 * an AssetRequestError inside a variant, so tests check which alternative is held before reading
 * it. The last test goes through a snapshot of the scheme's state, as a request does.
 */
#include "preview/assets/AssetPathPolicy.h"
#include "preview/assets/AssetFile.h"
#include "preview/assets/MarkdownAssetScheme.h"
#include "preview/assets/VendorDataCache.h"
#include "preview/core/AssetURLs.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace sorvane::preview {
namespace {

namespace fs = std::filesystem;

// A document folder inside a project folder, with files beside and outside
// it, and a link that leads out.
class AssetPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("project/notes/doc.md", "# Doc");
        dir.write("project/notes/pic one.png", "PNG");
        dir.write("project/notes/50% off.png", "PNG");
        dir.write("project/notes/sub/deep.jpg", "JPG");
        dir.write("project/shared/logo.svg", "<svg/>");
        dir.write("secret/id_rsa", "KEY");
        // The link's own path lies inside the notes folder. Only following it shows that the file
        // is outside.
        fs::create_symlink(dir / "secret/id_rsa", dir / "project/notes/escape.png");
        // A folder with a picture's name, so a check of the extension alone would let it through.
        fs::create_directory(dir / "project/notes/folder.png");
    }

    // The absolute path brings its own leading slash, so the result has three slashes and an empty
    // host.
    std::string url(const fs::path& path) { return "md-asset://" + percentEncodeLinkPath(path.string()); }
    // Allows the document's folder alone. Tests that need the wider project folder fill it in
    // themselves.
    AssetRoots documentOnly() { return {dir / "project/notes", std::nullopt, std::nullopt}; }

    test::TempDir dir{"asset-policy"};
};

struct ResolveCase {
    std::string name;
    std::string relativeURLPath;  // appended to the encoded temp folder
    bool withProject;
    std::optional<AssetRequestError> error;  // nothing: served
};

class ResolveDocumentAssetTest : public AssetPolicyTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveDocumentAssetTest, FollowsTheRoots) {
    const auto& row = GetParam();
    AssetRoots roots = documentOnly();
    if (row.withProject) roots.projectFolder = dir / "project";
    // The row's part is appended after encoding, so it reaches the resolver as written. Passed
    // through url(), "%2E" would turn into "%252E" and no longer test an encoded dot.
    auto result = resolveDocumentAsset(url(dir.path()) + row.relativeURLPath, roots);
    if (row.error) {
        ASSERT_TRUE(std::holds_alternative<AssetRequestError>(result));
        EXPECT_EQ(std::get<AssetRequestError>(result), *row.error);
    } else {
        // The message is built only when the assertion fails, so reading the error alternative
        // here does not throw on success.
        ASSERT_TRUE(std::holds_alternative<fs::path>(result)) << message(std::get<AssetRequestError>(result));
        EXPECT_TRUE(std::get<fs::path>(result).is_absolute());
    }
}

// The rows that lead out point at a file that does exist, so notPermitted comes from the roots and
// not from a missing file. From the notes folder, two ".." steps reach the temp folder that holds
// "secret". In "50%%20off.png" the first "%" starts no valid escape and stays, and "%20" becomes
// the space. "notesX" was never created, so that row ends as a missing file.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveDocumentAssetTest,
    ::testing::Values(
        ResolveCase{"besideTheDocument", "/project/notes/pic%20one.png", false, std::nullopt},
        // Written in the note as "50% off.png", the page asks for the "%" as it is.
        ResolveCase{"percentSignInTheName", "/project/notes/50%%20off.png", false, std::nullopt},
        ResolveCase{"inASubfolder", "/project/notes/sub/deep.jpg", false, std::nullopt},
        ResolveCase{"dotSegmentsStayInside", "/project/notes/sub/../pic%20one.png", false, std::nullopt},
        ResolveCase{"dotSegmentsLeadOut", "/project/notes/../../secret/id_rsa", false, AssetRequestError::notPermitted},
        ResolveCase{"encodedDotSegmentsLeadOut", "/project/notes/%2E%2E/%2E%2E/secret/id_rsa", false,
                    AssetRequestError::notPermitted},
        ResolveCase{"symlinkLeadsOut", "/project/notes/escape.png", false, AssetRequestError::notPermitted},
        ResolveCase{"siblingNeedsTheProject", "/project/shared/logo.svg", false, AssetRequestError::notPermitted},
        ResolveCase{"projectFolderAllowsSibling", "/project/shared/logo.svg", true, std::nullopt},
        ResolveCase{"missingFile", "/project/notes/none.png", false, AssetRequestError::fileDoesNotExist},
        ResolveCase{"encodedNul", "/project/notes/pic%00one.png", false, AssetRequestError::badURL},
        ResolveCase{"prefixIsNotAFolder", "/project/notesX/pic.png", false, AssetRequestError::fileDoesNotExist}),
    [](const auto& info) { return info.param.name; });

TEST_F(AssetPolicyTest, RefusesOtherSchemesHostsAndTheRoot) {
    // One address each for a foreign scheme, a host, the bare root and no path at all. They fail
    // as badURL, before the question of permission or existence.
    for (std::string bad : {"file:///etc/passwd", "md-asset://host/etc/passwd", "md-asset:///", "md-asset:"}) {
        auto result = resolveDocumentAsset(bad, documentOnly());
        ASSERT_TRUE(std::holds_alternative<AssetRequestError>(result)) << bad;
        EXPECT_EQ(std::get<AssetRequestError>(result), AssetRequestError::badURL) << bad;
    }
}

TEST_F(AssetPolicyTest, ASiblingFolderWithTheSameNamePrefixIsOutside) {
    dir.write("project/notes-private/x.png", "X");
    // The name "notes-private" begins with "notes", so comparing the paths as plain strings would
    // call this file inside. Folders have to be compared as whole names.
    EXPECT_FALSE(liesUnder(fs::canonical(dir / "project/notes-private/x.png"), dir / "project/notes"));
    EXPECT_TRUE(liesUnder(fs::canonical(dir / "project/notes/sub/deep.jpg"), dir / "project/notes"));
}

// ---- Opening -------------------------------------------------------------------

TEST_F(AssetPolicyTest, OpensOnlyRegularFilesWithoutBlocking) {
    auto opened = openAssetFile(fs::canonical(dir / "project/notes/pic one.png"));
    ASSERT_TRUE(std::holds_alternative<AssetFile>(opened));
    EXPECT_EQ(std::get<AssetFile>(opened).size, 3u);
    // Close-on-exec keeps the open asset from being inherited by child processes that run another
    // program.
    EXPECT_TRUE(fcntl(std::get<AssetFile>(opened).fd.get(), F_GETFD) & FD_CLOEXEC);

    const fs::path fifo = dir / "project/notes/pipe.png";
    // The owner may read the pipe, so its refusal below is not a matter of access rights.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block a plain open for ever.
    auto result = std::async(std::launch::async, [&] { return openAssetFile(fifo); });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto fifoOpened = result.get();
    ASSERT_TRUE(std::holds_alternative<AssetRequestError>(fifoOpened));

    // A device and a folder both exist, yet they get the same answer as a missing file: only
    // regular files count as present.
    for (fs::path special : {fs::path("/dev/zero"), dir / "project/notes/folder.png"}) {
        auto refused = openAssetFile(special);
        ASSERT_TRUE(std::holds_alternative<AssetRequestError>(refused)) << special;
        EXPECT_EQ(std::get<AssetRequestError>(refused), AssetRequestError::fileDoesNotExist);
    }
}

// Sparse files: the size is what the file reports, nothing is written.
TEST_F(AssetPolicyTest, RefusesFilesAboveTheSizeLimit) {
    // The limit itself is still allowed, and one byte more is refused.
    for (auto [name, size, allowed] : {std::tuple{"atLimit.png", kDocumentAssetSizeLimit, true},
                                       std::tuple{"aboveLimit.png", kDocumentAssetSizeLimit + 1, false}}) {
        const fs::path file = dir / "project/notes" / name;
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // Sets the length without writing data, so the test needs next to no disk space however
        // large the limit is.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        auto opened = openDocumentAsset(fs::canonical(file), documentOnly());
        if (allowed) {
            ASSERT_TRUE(std::holds_alternative<AssetFile>(opened)) << name;
        } else {
            ASSERT_TRUE(std::holds_alternative<AssetRequestError>(opened)) << name;
            // Too large is reported as notPermitted, unlike the special files above, which are
            // reported as missing.
            EXPECT_EQ(std::get<AssetRequestError>(opened), AssetRequestError::notPermitted);
        }
    }
}

struct MimeCase {
    std::string file;
    std::string mime;
};

class AssetMimeTypeTest : public ::testing::TestWithParam<MimeCase> {};

TEST_P(AssetMimeTypeTest, ComesFromTheName) { EXPECT_EQ(assetMimeType(GetParam().file), GetParam().mime); }

// These files do not exist, so the type can come from the name alone. The extension's case does
// not matter, and an unknown or absent extension falls back to a plain byte stream.
INSTANTIATE_TEST_SUITE_P(Table, AssetMimeTypeTest,
                         ::testing::Values(MimeCase{"/a/b.png", "image/png"}, MimeCase{"/a/b.JPG", "image/jpeg"},
                                           MimeCase{"/a/b.svg", "image/svg+xml"},
                                           MimeCase{"/a/katex.min.js", "application/javascript"},
                                           MimeCase{"/a/KaTeX_Main-Regular.woff2", "font/woff2"},
                                           MimeCase{"/a/b.unknownextension", "application/octet-stream"},
                                           MimeCase{"/a/noextension", "application/octet-stream"}));

// ---- Page libraries ----------------------------------------------------------

class VendorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("Vendor/KaTeX/katex.min.js", "katex");
        dir.write("Vendor/KaTeX/fonts/KaTeX_Main-Regular.woff2", "font");
        dir.write("Vendor/mermaid.min.js", "top-level mermaid");
        // Exists on disk but belongs to no known library, so a lookup that simply joined paths
        // would find it.
        dir.write("Vendor/Other/evil.js", "not a library");
    }
    fs::path vendor() { return dir / "Vendor"; }
    test::TempDir dir{"asset-vendor"};
};

TEST_F(VendorTest, FindsTableFilesFontsAndTopLevelFallbacks) {
    EXPECT_EQ(vendorResourcePath("/__vendor/katex.min.js", vendor()), vendor() / "KaTeX/katex.min.js");
    // This library has no folder of its own in the fixture, so the copy at the top level is used.
    EXPECT_EQ(vendorResourcePath("/__vendor/mermaid.min.js", vendor()), vendor() / "mermaid.min.js");
    EXPECT_EQ(vendorResourcePath("/__vendor/fonts/KaTeX_Main-Regular.woff2", vendor()),
              vendor() / "KaTeX/fonts/KaTeX_Main-Regular.woff2");
    // The reasons differ: evil.js is on disk but not in the table, the ".." path would leave the
    // fonts folder for a real file, x.woff and highlight.min.js are not there, and the last lacks
    // the "/__vendor/" prefix.
    for (std::string_view missing : {"/__vendor/evil.js", "/__vendor/Other/evil.js", "/__vendor/fonts/../katex.min.js",
                                     "/__vendor/fonts/x.woff", "/__vendor/highlight.min.js", "/katex.min.js"}) {
        EXPECT_FALSE(vendorResourcePath(missing, vendor())) << missing;
    }
    EXPECT_FALSE(vendorResourcePath("/__vendor/katex.min.js", "Vendor")) << "a relative folder is never used";
}

TEST_F(VendorTest, CacheKeepsTheFirstRead) {
    VendorDataCache cache;
    auto first = cache.bytes(vendor() / "KaTeX/katex.min.js");
    ASSERT_TRUE(first);
    // The cache must not look at the disk again for a path it has read, so the next lookup still
    // gives the old text.
    dir.write("Vendor/KaTeX/katex.min.js", "changed on disk");
    EXPECT_EQ(*cache.bytes(vendor() / "KaTeX/katex.min.js"), "katex");
    // A file that cannot be read gives an empty result.
    EXPECT_FALSE(cache.bytes(vendor() / "KaTeX/none.js"));
}

TEST_F(VendorTest, SchemeServesLibrariesWithoutABaseAndDocumentsOnlyWithOne) {
    dir.write("doc/pic.png", "12345");
    MarkdownAssetScheme scheme(vendor());
    // Libraries come from the vendor folder, so they are served before a document has set a base.
    auto library = MarkdownAssetScheme::serve("md-asset:///__vendor/katex.min.js", scheme.snapshot());
    ASSERT_TRUE(std::holds_alternative<VendorAsset>(library));
    EXPECT_EQ(*std::get<VendorAsset>(library).bytes, "katex");

    const std::string picture = "md-asset://" + percentEncodeLinkPath((dir / "doc/pic.png").string());
    auto noBase = MarkdownAssetScheme::serve(picture, scheme.snapshot());
    ASSERT_TRUE(std::holds_alternative<AssetRequestError>(noBase));
    EXPECT_EQ(std::get<AssetRequestError>(noBase), AssetRequestError::badURL);

    // Taken before the base is set and used again further down, where it must still refuse the
    // picture.
    auto before = scheme.snapshot();
    scheme.setBaseURL(assetBaseURLString(dir / "doc"));
    // The query is no part of the file name: the picture is still found, and its type still comes
    // from ".png".
    auto served = MarkdownAssetScheme::serve(picture + "?v=2", scheme.snapshot());
    ASSERT_TRUE(std::holds_alternative<DocumentAsset>(served));
    EXPECT_EQ(std::get<DocumentAsset>(served).file.size, 5u);
    EXPECT_EQ(std::get<DocumentAsset>(served).mimeType, "image/png");
    // A request keeps the state it started with.
    EXPECT_TRUE(std::holds_alternative<AssetRequestError>(MarkdownAssetScheme::serve(picture, before)));

    // A base is set by now, yet an unknown library is reported missing and not looked up as a
    // document file.
    auto unknownLibrary = MarkdownAssetScheme::serve("md-asset:///__vendor/unknown.js", scheme.snapshot());
    ASSERT_TRUE(std::holds_alternative<AssetRequestError>(unknownLibrary));
    EXPECT_EQ(std::get<AssetRequestError>(unknownLibrary), AssetRequestError::fileDoesNotExist);
}

}  // namespace
}  // namespace sorvane::preview
