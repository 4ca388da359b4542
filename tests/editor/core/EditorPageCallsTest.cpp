/*
 * Checks the JavaScript that the application sends to the editor page, and the choice between
 * loading text in place and building the page again. That choice depends on whether the text has a
 * Mermaid fence, since a page built without the library cannot draw one. The call builders only
 * return strings, so the tests compare the exact source without running it. The tables hold one
 * case per row and share no state.
 */
#include "editor/core/EditorPageCalls.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvane::editor;

struct FenceCase {
    const char* name;
    const char* markdown;
    bool needsMermaid;
};

// A fence needs at least three backticks or tildes, and "mermaid", in any mix of the cases shown,
// as the first word of its info text. The word must end there, so "mermaidx" does not count, while
// options after a space do no harm. Three spaces of indentation or one tab are accepted, but four
// spaces are not.
const FenceCase kFences[] = {
    {"Backticks", "# T\n\n```mermaid\ngraph TD\n```\n", true},
    {"TildesCapitalised", "~~~ Mermaid\nA-->B\n~~~\n", true},
    {"IndentedThreeSpaces", "   ```mermaid\n```\n", true},
    {"TabIndented", "\t```mermaid\n```\n", true},
    {"InfoWithOptions", "```mermaid theme=dark\n```\n", true},
    {"CarriageReturnLines", "x\r\n```mermaid\r\ny\r\n```\r\n", true},
    {"LongerFence", "`````mermaid\n`````\n", true},
    {"OtherWordStartingWithMermaid", "```mermaidx\n```\n", false},
    {"IndentedFourSpaces", "    ```mermaid\n```\n", false},
    {"TwoBackticks", "``mermaid``\n", false},
    {"WordInProse", "We use mermaid diagrams.\n", false},
    {"OtherLanguage", "```js\nmermaid()\n```\n", false},
};

class MermaidFence : public testing::TestWithParam<FenceCase> {};

TEST_P(MermaidFence, IsRecognised) { EXPECT_EQ(needsMermaid(GetParam().markdown), GetParam().needsMermaid); }

INSTANTIATE_TEST_SUITE_P(Texts, MermaidFence, testing::ValuesIn(kFences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EditorLoad, RebuildsOnlyWhenThePageCannotShowTheText)
{
    struct Row {
        bool loaded, pageHasMermaid, textNeedsMermaid;
        EditorLoadKind expected;
    };
    // In these rows the page is kept only if it has loaded and either has the library or gets a
    // text that does not need it.
    const Row rows[] = {
        {false, false, false, EditorLoadKind::rebuild},  // first document, or a page still loading
        {false, true, true, EditorLoadKind::rebuild},
        {true, false, false, EditorLoadKind::inPlace},
        {true, false, true, EditorLoadKind::rebuild},  // a Mermaid fence after a page without the library
        {true, true, false, EditorLoadKind::inPlace},  // a Mermaid page stays in use
        {true, true, true, EditorLoadKind::inPlace},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(decideEditorLoad(row.loaded, row.pageHasMermaid, row.textNeedsMermaid), row.expected)
            << row.loaded << row.pageHasMermaid << row.textNeedsMermaid;
    }
}

TEST(EditorCalls, ExpressionsGuardTheEditorAndQuoteTheirTexts)
{
    struct Row {
        std::string call, expected;
    };
    const Row rows[] = {
        {execCall("bold"), R"(window.__mdEditor && window.__mdEditor.exec("bold"))"},
        {setListStyleCall("task"), R"(window.__mdEditor && window.__mdEditor.setListStyle("task"))"},
        {setBlockStyleCall("fenced", "objective-c"),
         R"(window.__mdEditor && window.__mdEditor.setBlockStyle("fenced", "objective-c"))"},
        {replaceMarkdownCall("</script>"),
         R"(window.__mdEditor && window.__mdEditor.replaceMarkdown("\u003c\/script>"))"},
        {*scrollToSourceLineCall(12), "window.__mdEditor && window.__mdEditor.setScrollPosition(0, 12, 0)"},
        {focusCall(), "window.__mdEditor && window.__mdEditor.focus()"},
        {performTableContextActionCall("7:2:0", "deleteRow"),
         R"(window.__mdEditor && window.__mdEditor.performTableContextAction("7:2:0", "deleteRow"))"},
        {getMarkdownCall(), "window.__mdEditor ? window.__mdEditor.getMarkdown() : null"},
        {getLinkSelectionCall(), "window.__mdEditor && window.__mdEditor.getLinkSelection(true)"},
        {insertLinkFromPopoverCall("a \"b\"", "https://x.org", 3, 9),
         R"(window.__mdEditor && window.__mdEditor.insertLinkFromPopover("a \"b\"", "https:\/\/x.org", 3, 9))"},
        {insertTextAtCall("![](p/1.png)", 4, 4),
         R"js((function () { if (!window.__mdEditor) return false; window.__mdEditor.insertTextAt("![](p\/1.png)", 4, 4); return true; })())js"},
        {findCall("note", true, false), R"(window.__mdEditor?.find("note", true, false))"},
        {loadEditorCall("# Hi", std::nullopt), R"(window.__mdLoadEditor && window.__mdLoadEditor("# Hi", ""))"},
        {loadEditorCall("x", std::filesystem::path("/home/ann/My Notes")),
         R"(window.__mdLoadEditor && window.__mdLoadEditor("x", "md-asset:\/\/\/home\/ann\/My%20Notes\/"))"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.call, row.expected);
}

TEST(EditorCalls, ScrollingToALineBelowOneDoesNothing)
{
    // Source lines count from 1, so for 0 or less there is no call at all. Callers must check the
    // optional before using it.
    EXPECT_FALSE(scrollToSourceLineCall(0).has_value());
    EXPECT_FALSE(scrollToSourceLineCall(-3).has_value());
    EXPECT_TRUE(scrollToSourceLineCall(1).has_value());
}

}  // namespace
