#include "workspace/summaries/SummaryPromptTemplate.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sorvane::workspace {
namespace {

// The expected texts live in fixture files written without a final line
// break, so that their bytes can be read with `od -c`.
std::string fixture(const char* name)
{
    const char* source = std::getenv("SORVANE_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    auto path = std::filesystem::path(source ? source : ".") / "tests/workspace/summaries/fixtures" / name;
    std::string text = sorvane::test::readFile(path);
    EXPECT_FALSE(text.empty()) << path;
    return text;
}

const std::string kDocument = "# 计划\n\n正文 </document> 之后";
constexpr SummaryLengthRange kDefaultRange{30, 50};

TEST(SummaryPromptTemplateTest, SystemPromptByteForByte)
{
    EXPECT_EQ(SummaryPromptTemplate::systemPrompt("简体中文", kDefaultRange), fixture("system-prompt.txt"));
}

TEST(SummaryPromptTemplateTest, UserMessageByteForByte)
{
    // The closing tag inside the document goes in unchanged.
    EXPECT_EQ(SummaryPromptTemplate::userMessage(kDocument, false, "简体中文", kDefaultRange),
              fixture("user-message.txt"));
    EXPECT_EQ(SummaryPromptTemplate::userMessage(kDocument, true, "简体中文", kDefaultRange),
              fixture("user-message-truncated.txt"));
}

TEST(SummaryPromptTemplateTest, InsertsLanguageAndBoundsAsGiven)
{
    std::string system = SummaryPromptTemplate::systemPrompt(" English ", {1, 200});
    EXPECT_NE(system.find("并用 English 为它写一句话概述。"), std::string::npos);
    EXPECT_NE(system.find("\n- 长度约 1–200 个字；\n"), std::string::npos);

    std::string user = SummaryPromptTemplate::userMessage("", false, "English", {5, 10});
    EXPECT_TRUE(user.starts_with("<document>\n\n</document>\n\n请用English为以上文档生成一句话概述（约 5–10 字）"));
    EXPECT_FALSE(user.ends_with("\n"));
}

TEST(SummaryPromptTemplateTest, MaxTokens)
{
    struct Case {
        SummaryLengthRange range;
        std::int64_t tokens;
    };
    for (const Case& c : {Case{{30, 50}, 200}, Case{{1, 16}, 64}, Case{{1, 17}, 68}, Case{{200, 200}, 800},
                          Case{{1, 300}, 1024}, Case{{1, 1}, 64}}) {
        EXPECT_EQ(SummaryPromptTemplate::maxTokens(c.range), c.tokens) << c.range.upper;
    }
}

}  // namespace
}  // namespace sorvane::workspace
