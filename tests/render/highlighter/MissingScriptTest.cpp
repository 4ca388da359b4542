#include "render/highlighter/CodeHighlighter.h"

#include <gtest/gtest.h>

namespace sorvane::render {
namespace {

// Runs with a resource folder that has no page libraries.
TEST(CodeHighlighterWithoutScript, GivesNothingForTheRestOfTheProcess)
{
    EXPECT_EQ(CodeHighlighter::sharedEngine(), nullptr);
    EXPECT_EQ(CodeHighlighter::highlight("print(1)", "python"), std::nullopt);
    EXPECT_FALSE(CodeHighlighter::codeHighlighting().hasEngine());
    EXPECT_EQ(CodeHighlighter::codeHighlighting().autoDetectLanguage("def f(): pass"), std::nullopt);
    EXPECT_EQ(CodeHighlighter::codeHighlighting().detectLanguage("def f():\n  pass"), "python");
}

}  // namespace
}  // namespace sorvane::render
