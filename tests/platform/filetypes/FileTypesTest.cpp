#include "platform/filetypes/FileTypes.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct ExtensionCase {
    const char* fileName;
    const char* extension;
    bool markdown;
};

class FileTypesTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(FileTypesTest, ClassifiesByLowerCasedLastExtension)
{
    const auto& c = GetParam();
    EXPECT_EQ(lowercasedPathExtension(c.fileName), c.extension);
    EXPECT_EQ(isMarkdownFileName(c.fileName), c.markdown);
}

INSTANTIATE_TEST_SUITE_P(Names, FileTypesTest,
                         ::testing::Values(ExtensionCase{"notes.md", "md", true},
                                           ExtensionCase{"Notes.MD", "md", true},
                                           ExtensionCase{"wiki.mdwn", "mdwn", true},
                                           ExtensionCase{"page.Markdown", "markdown", true},
                                           ExtensionCase{"a.md.txt", "txt", false},
                                           ExtensionCase{"archive.tar.MDX", "mdx", true},
                                           ExtensionCase{"md", "", false},
                                           ExtensionCase{"trailing.", "", false},
                                           ExtensionCase{".md", "", false},
                                           ExtensionCase{"old.mkdn", "mkdn", false}));

}  // namespace
}  // namespace sorvane::platform
