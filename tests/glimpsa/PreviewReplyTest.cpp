/*
 * Checks the reply that providePreview builds for a Markdown file, with no window and no host
 * program. Each test writes its files to a temporary folder, calls providePreview and reads the
 * result, which holds either the page with its attachments or a reading error. The page's colour
 * scheme comes from the saved setting if there is one, and otherwise from the callback.
 */
#include "glimpsa/PreviewReply.h"

#include "ImageFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace sorvane::glimpsa {
namespace {

using sorvane::test::TempDir;

TEST(PreviewReply, PicturesTravelAsAttachmentsWithTheirTypes)
{
    TempDir dir("glimpsa-reply");
    dir.write("shot.png", test::smallPNG());
    const auto file = dir.write("notes.md", "# Notes\n\n![shot](shot.png)\n");
    const auto reply = providePreview(file, nullptr, [] { return true; });
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply.value().width, 900);
    EXPECT_EQ(reply.value().height, 900);
    ASSERT_EQ(reply.value().attachments.size(), 1u);
    EXPECT_EQ(reply.value().attachments[0], (ReplyAttachment{"md-asset-0", test::smallPNG(), "image/png"}));
    EXPECT_NE(reply.value().html.find("data-xqv-color-scheme=\"dark\""), std::string::npos);
    EXPECT_EQ(reply.value().html.find("padding-bottom: calc(44px"), std::string::npos);
}

TEST(PreviewReply, NoPicturesNoAttachments)
{
    TempDir dir("glimpsa-reply");
    const auto file = dir.write("plain.md", "text\n");
    const auto suite = platform::makeInMemoryDefaults();
    // The callback answers true, which gave a dark page in the test above, so a light page here
    // shows that the setting wins.
    suite->setString("Sorvane.appearance", "light");
    const auto reply = providePreview(file, suite.get(), [] { return true; });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply.value().attachments.empty());
    EXPECT_NE(reply.value().html.find("data-xqv-color-scheme=\"light\""), std::string::npos);
}

TEST(PreviewReply, ReadingErrors)
{
    TempDir dir("glimpsa-reply");
    // The byte 0xE9 followed by a line break is not valid UTF-8.
    const auto latin1 = dir.write("latin1.md", "caf\xe9\n");
    const auto none = providePreview(dir / "missing.md", nullptr, nullptr);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, platform::FileErrorKind::notFound);
    const auto bad = providePreview(latin1, nullptr, nullptr);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::glimpsa
