/*
 * Checks that the notice for a document of 50 << 20 bytes starts with its heading and names both
 * 50.0 MB and 2.0 MB, one MB being 2^20 bytes.
 */
#include "preview/webview/PreviewSizeLimit.h"

#include <gtest/gtest.h>

namespace sorvane::preview {
namespace {

TEST(PreviewSizeLimitTest, theNoticeNamesBothSizes) {
    const std::string notice = previewSizeLimitNotice(std::size_t{50} << 20);
    EXPECT_EQ(notice.rfind("# This document is too large to preview\n\n", 0), 0u) << notice;
    EXPECT_NE(notice.find("50.0 MB"), std::string::npos) << notice;
    EXPECT_NE(notice.find("2.0 MB"), std::string::npos) << notice;
}

}  // namespace
}  // namespace sorvane::preview
