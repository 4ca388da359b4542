#include "workspace/search/CaselessSearch.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

// The pattern answers what a search for occurrences answers, whether it is
// given UTF-8 (with its plain ASCII shortcut) or UTF-16 text.
TEST(CaselessPattern, IsFoundExactlyWhereAnOccurrenceIs)
{
    struct Case {
        const char* text;
        const char* needle;
        bool found;
    };
    const Case cases[] = {
        {"readme.md notes/readme.md", "md notes", true},
        {"Notes 2.md", "NOTES", true},
        {"notes", "notes 2", false},
        {"anything", "", true},
        {"", "a", false},
        {"Straße", "STRASSE", true},
        {"cafe\u0301", "café", true},
        {"café", "cafe", false},
        {"e\u0301t\u00E9", "e", false},
        {"\u212Aelvin", "kelvin", true},
        {"KELVIN", "\u212Aelvin", true},
        {"line\r\nend", "\nend", false},
        {"line\r\nend", "end", true},
        {"读书笔记 12.md", "笔记", true},
        {"读书笔记 12.md", "笔 记", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        const CaselessPattern pattern(unicode(c.needle));
        EXPECT_EQ(pattern.isFoundIn(std::string_view(c.text)), c.found);
        EXPECT_EQ(pattern.isFoundIn(unicode(c.text)), c.found);
        // The empty needle counts as found in the pattern checks above; it is left out here, where
        // being found means a non-empty list of occurrences.
        if (*c.needle) {
            EXPECT_EQ(!caselessOccurrences(unicode(c.text), unicode(c.needle)).empty(), c.found);
        }
    }
}

}  // namespace
}  // namespace sorvane::workspace
