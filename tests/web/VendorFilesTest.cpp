/*
 * Checks that the page libraries are present under the Vendor resource folder, one parameterised
 * test run per file, and that the KaTeX stylesheet refers to fonts that exist there.
 */
#include "platform/paths/ResourcePaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <regex>

namespace {

struct VendorFile {
    const char* relative;
};

class VendorFiles : public testing::TestWithParam<VendorFile> {};

TEST_P(VendorFiles, IsInstalledAndNonEmpty) {
    auto path = sorvane::platform::resourcePath("Vendor") / GetParam().relative;
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // The regular-file check comes first because file_size throws for a missing path. The floor
    // rejects a stub: 1000 bytes fail, 1001 pass.
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
}

// These runs are reported under the suite name PageLibraries/VendorFiles, which keeps them apart
// from the plain VendorFiles tests below that have no fixture.
INSTANTIATE_TEST_SUITE_P(PageLibraries, VendorFiles,
                         testing::Values(VendorFile{"Highlight/highlight.min.js"}, VendorFile{"KaTeX/katex.min.js"},
                                         VendorFile{"KaTeX/katex.min.css"}, VendorFile{"KaTeX/copy-tex.min.js"},
                                         VendorFile{"Mermaid/mermaid.min.js"}, VendorFile{"DOMPurify/purify.min.js"},
                                         VendorFile{"Morphdom/morphdom.min.js"},
                                         VendorFile{"CodeMirror/mdedit.min.js"}));

TEST(VendorFiles, ResourceDirectoryIsAbsolute) {
    EXPECT_TRUE(sorvane::platform::resourceDirectory().is_absolute());
}

// Every font the KaTeX stylesheet names first (WOFF2) must be shipped, and be
// reachable through the page-library path rather than the document's folder.
TEST(VendorFiles, KatexFontsResolveThroughThePageLibraryPath) {
    auto vendor = sorvane::platform::resourcePath("Vendor");
    std::string css = sorvane::test::readFile(vendor / "KaTeX/katex.min.css");
    EXPECT_EQ(css.find("url(fonts/"), std::string::npos);
    std::regex woff2(R"(url\(md-asset:///__vendor/fonts/([A-Za-z0-9_-]+\.woff2)\))");
    int count = 0;
    // The iterator refers to css and woff2 without copying them, so both must outlive the loop.
    for (auto it = std::sregex_iterator(css.begin(), css.end(), woff2); it != std::sregex_iterator(); ++it, ++count)
        EXPECT_TRUE(std::filesystem::is_regular_file(vendor / "KaTeX/fonts" / (*it)[1].str())) << (*it)[1];
    // Without a minimum count the test would pass when the pattern matched nothing. It counts
    // references, not distinct files.
    EXPECT_GE(count, 19);
}

}  // namespace
