/*
 * Checks how messages posted by the editor page are turned into typed values, and how a script
 * error is written to the log. A message body is either a plain string or an object whose "kind"
 * selects the fields to read. Any body that does not fit gives nothing rather than a half-filled
 * message. The cases sit in one table, and a parameterised test runs once for each row.
 */
#include "editor/core/EditorMessage.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvane::editor;
using nlohmann::json;

struct MessageCase {
    const char* name;
    json body;
    std::optional<EditorMessage> expected;
};

// Strings are matched exactly, except that any text starting with "error:" is an error and keeps
// its prefix. Numbers follow different rules by kind: a heading must be whole and neither negative
// nor above 6, so 3.0 passes and 1.5 does not, while paste offsets are cut, 4.7 to 4 and 9.2 to 9.
// One wrong item in "commands" rejects the whole message. Table menu flags are lenient: 1 counts
// as true, while 0, "yes" and a missing flag count as false. Only the token is required there.
const MessageCase kCases[] = {
    {"Dirty", "dirty", DirtyMessage{}},
    {"Ready", "ready", ReadyMessage{}},
    {"Cancel", "cancel", CancelMessage{}},
    {"ErrorKeepsItsPrefix", "error: ReferenceError: x", ScriptErrorMessage{"error: ReferenceError: x"}},
    {"ErrorWithoutSpace", "error:boom", ScriptErrorMessage{"error:boom"}},
    {"OtherString", "readyx", std::nullopt},
    {"CaseMatters", "Dirty", std::nullopt},
    {"CopyCode", json{{"kind", "copyCode"}, {"value", "let a = 1"}}, CopyCodeMessage{"let a = 1"}},
    {"CopyCodeWithoutText", json{{"kind", "copyCode"}, {"value", 3}}, std::nullopt},
    {"FormattingState", json{{"kind", "formattingState"}, {"heading", 2}, {"commands", {"bold", "link"}}},
     FormattingStateMessage{2, {"bold", "link"}}},
    {"FormattingStateWholeDouble", json{{"kind", "formattingState"}, {"heading", 3.0}, {"commands", json::array()}},
     FormattingStateMessage{3, {}}},
    {"FormattingStateHeadingSeven", json{{"kind", "formattingState"}, {"heading", 7}, {"commands", json::array()}},
     std::nullopt},
    {"FormattingStateNegativeHeading", json{{"kind", "formattingState"}, {"heading", -1}, {"commands", json::array()}},
     std::nullopt},
    {"FormattingStateFractionalHeading",
     json{{"kind", "formattingState"}, {"heading", 1.5}, {"commands", json::array()}}, std::nullopt},
    {"FormattingStateNumberInCommands", json{{"kind", "formattingState"}, {"heading", 0}, {"commands", {"bold", 1}}},
     std::nullopt},
    {"FormattingStateCommandsNotAList", json{{"kind", "formattingState"}, {"heading", 0}, {"commands", "bold"}},
     std::nullopt},
    {"FindResult", json{{"kind", "findResult"}, {"index", 2}, {"total", 5}}, FindResultMessage{2, 5}},
    {"FindResultWithoutTotal", json{{"kind", "findResult"}, {"index", 2}}, std::nullopt},
    {"FindResultStringIndex", json{{"kind", "findResult"}, {"index", "2"}, {"total", 5}}, std::nullopt},
    {"PasteImage", json{{"kind", "pasteImage"}, {"from", 4}, {"to", 9}}, PasteImageMessage{4, 9}},
    {"PasteImageFractionalOffsets", json{{"kind", "pasteImage"}, {"from", 4.7}, {"to", 9.2}}, PasteImageMessage{4, 9}},
    {"PasteImageMissingTo", json{{"kind", "pasteImage"}, {"from", 4}}, std::nullopt},
    {"ImageClick", json{{"kind", "imageClick"}, {"src", "md-asset:///home/a/p.png"}},
     ImageClickMessage{"md-asset:///home/a/p.png"}},
    {"ImageClickWithoutSource", json{{"kind", "imageClick"}}, std::nullopt},
    {"TableContextMenuWithFlags",
     json{{"kind", "tableContextMenu"}, {"token", "5:2:1"}, {"canInsertRowAbove", true}, {"canDuplicateRow", 1},
          {"canDeleteRow", 0}, {"canDeleteColumn", true}, {"showsDuplicateRow", "yes"}},
     TableContextMenuMessage{"5:2:1", true, true, false, true, false}},
    {"TableContextMenuOnlyToken", json{{"kind", "tableContextMenu"}, {"token", "t"}},
     TableContextMenuMessage{"t", false, false, false, false, false}},
    {"TableContextMenuWithoutStringToken", json{{"kind", "tableContextMenu"}, {"token", 5}}, std::nullopt},
    {"TablePopup", json{{"kind", "tablePopup"}, {"markdown", "| a |\n| - |"}}, TablePopupMessage{"| a |\n| - |"}},
    {"UnknownKind", json{{"kind", "explode"}}, std::nullopt},
    {"KindNotAString", json{{"kind", 3}}, std::nullopt},
    {"ObjectWithoutKind", json{{"value", "x"}}, std::nullopt},
    {"Number", 42, std::nullopt},
    {"Null", nullptr, std::nullopt},
    {"Array", json::array({"dirty"}), std::nullopt},
};

class EditorMessageParsing : public testing::TestWithParam<MessageCase> {};

TEST_P(EditorMessageParsing, GivesTheExpectedMessage)
{
    EXPECT_EQ(parseEditorMessage(GetParam().body), GetParam().expected);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Bodies, EditorMessageParsing, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptErrorLogLine, KeepsTheWholeBodyOnOneLine)
{
    EXPECT_EQ(scriptErrorLogLine("error: boom"), "Markdown editor JavaScript error: error: boom");
    // Line breaks are written as visible escapes, so that text from the page cannot start a log
    // line of its own. "error:" appears twice because the body keeps its prefix.
    EXPECT_EQ(scriptErrorLogLine("error: a\nFAKE LINE\r\n"),
              "Markdown editor JavaScript error: error: a\\nFAKE LINE\\r\\n");
    const std::string longBody = "error: " + std::string(10000, 'x');
    const std::string line = scriptErrorLogLine(longBody);
    // The body has 10007 characters, so it must have been cut. The limit here is in bytes and
    // includes the fixed prefix and the ellipsis, which takes three bytes in UTF-8.
    EXPECT_LT(line.size(), 4200u);
    EXPECT_TRUE(line.ends_with("…"));
    // The length of 8 is the seven characters of "error: " plus the one invalid byte, which
    // becomes U+FFFD.
    EXPECT_EQ(scriptErrorLogLine(std::string("error: \xff", 8)), "Markdown editor JavaScript error: error: \uFFFD");
}

}  // namespace
