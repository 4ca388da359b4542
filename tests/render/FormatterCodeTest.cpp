/*
 * Checks how code blocks choose a language and get highlighted, using a fake highlighter so that
 * the results do not depend on a real engine. Each row goes through formatMarkdown with a pointer
 * to that fake: a block without a language is offered to the detection methods, and the language
 * found is passed on to highlight. The last test calls parseInfoString and normalizedLanguage on
 * their own.
 */
#include "RenderTestSupport.h"

#include "render/CodeHighlighting.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

// Knows "json" by its look, auto-detects "python", highlights every language
// but "ruby" by wrapping the text; ruby gives nothing.
class FakeHighlighter final : public CodeHighlighting {
public:
    bool engine = true;
    std::optional<std::string> detectLanguage(std::string_view code) const override
    {
        return code.starts_with("{") ? std::optional<std::string>("json") : std::nullopt;
    }
    bool hasEngine() const override { return engine; }
    std::optional<std::string> autoDetectLanguage(std::string_view code) const override
    {
        return code.starts_with("def ") ? std::optional<std::string>("python") : std::nullopt;
    }
    std::optional<std::string> highlight(std::string_view code, std::string_view language) const override
    {
        // Plays an engine that fails on a named language: the formatter then writes the plain text
        // itself but still sets data-hljs-done.
        if (language == "ruby") return std::nullopt;
        // Takes off the last character, which must be the newline, and puts it back behind the
        // closing span. The code is not escaped here, and the rows that reach this line use text
        // without HTML special characters.
        return "<span class=\"hljs\">" + std::string(code.substr(0, code.size() - 1)) + "</span>\n";
    }
};

struct CodeCase {
    const char* name;
    std::string markdown;
    std::string expectedTail;  // from after the source attributes of <pre
    bool engine = true;
};

class FormatterCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FormatterCodeTest, WritesCodeBlocks)
{
    FakeHighlighter highlighter;
    highlighter.engine = GetParam().engine;
    test::FormatSettings settings;
    settings.highlightsCode = true;
    // The settings hold a bare pointer, so the highlighter must stay alive until formatMarkdown
    // returns.
    settings.highlighter = &highlighter;
    const std::string html = test::formatMarkdown(GetParam().markdown, settings);
    const std::size_t pre = html.find("<pre");
    ASSERT_NE(pre, std::string::npos) << html;
    // The search starts at the pre tag because a list and list item around the block carry the
    // same attributes.
    const std::size_t afterAttributes = html.find("data-source-end=\"", pre);
    // 17 is the length of data-source-end=" so the search begins at the first digit and finds the
    // closing quote however many digits there are.
    const std::size_t tail = html.find('"', afterAttributes + 17) + 1;
    EXPECT_EQ(html.substr(tail), GetParam().expectedTail);
}

// The data-code-language attribute keeps the fence's word in lower case while the class uses the
// normalised name, as zsh and bash show. Indented blocks get no such attribute even when a
// language is guessed. data-hljs-done is left out for mermaid and without an engine; the other
// rows have it, even where nothing was highlighted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatterCodeTest,
    ::testing::Values(
        CodeCase{"info_rest_dropped_highlighter_failed", "```Ruby  numbered\nx\n```\n",
                 " data-code-language=\"ruby\"><code class=\"language-ruby\" data-hljs-done=\"1\">x\n</code></pre>\n"},
        CodeCase{"shell_name_normalised", "```zsh\nls\n```\n",
                 " data-code-language=\"zsh\"><code class=\"language-bash\" data-hljs-done=\"1\"><span "
                 "class=\"hljs\">ls</span>\n</code></pre>\n"},
        CodeCase{"guessed_language", "```\n{}\n```\n",
                 " data-code-language=\"json\"><code class=\"language-json\" data-md-detected-language=\"true\" "
                 "data-hljs-done=\"1\"><span class=\"hljs\">{}</span>\n</code></pre>\n"},
        CodeCase{"auto_detected_language", "```\ndef f(): pass\n```\n",
                 " data-code-language=\"python\"><code class=\"language-python\" data-md-detected-language=\"true\" "
                 "data-hljs-done=\"1\"><span class=\"hljs\">def f(): pass</span>\n</code></pre>\n"},
        CodeCase{"nothing_guessed", "~~~\n<script>\n~~~\n",
                 " data-code-language=\"code\"><code data-hljs-done=\"1\">&lt;script&gt;\n</code></pre>\n"},
        CodeCase{"mermaid_left_alone", "```mermaid\ngraph TD\n```\n",
                 "><code class=\"language-mermaid\">graph TD\n</code></pre>\n"},
        CodeCase{"indented_block_guessed", "    {}\n",
                 "><code class=\"language-json\" data-md-detected-language=\"true\" data-hljs-done=\"1\"><span "
                 "class=\"hljs\">{}</span>\n</code></pre>\n"},
        CodeCase{"indented_block_plain", "    x\n", "><code data-hljs-done=\"1\">x\n</code></pre>\n"},
        CodeCase{"fence_in_list_item", "- a\n\n  ```c\n  x\n  ```\n",
                 " data-code-language=\"c\"><code class=\"language-c\" data-hljs-done=\"1\"><span "
                 "class=\"hljs\">x</span>\n</code></pre>\n</li>\n</ul>\n"},
        CodeCase{"no_engine_only_class", "```sh\nls\n```\n",
                 " data-code-language=\"sh\"><code class=\"language-bash\">ls\n</code></pre>\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InfoStringTest, SplitsFirstWord)
{
    // The extra parentheses keep the macro from splitting the braced value at its comma.
    EXPECT_EQ(parseInfoString(std::nullopt), (InfoString{"", ""}));
    EXPECT_EQ(parseInfoString("  Ruby  numbered  "), (InfoString{"ruby", "numbered"}));
    EXPECT_EQ(parseInfoString("C++"), (InfoString{"c++", ""}));
    EXPECT_EQ(normalizedLanguage("console"), "bash");
    // Alias names match by exact case: sh becomes bash, whereas Sh comes back unchanged, so the
    // lower-casing in parseInfoString has to come first.
    EXPECT_EQ(normalizedLanguage("Sh"), "Sh");
}

}  // namespace
}  // namespace sorvane::render
