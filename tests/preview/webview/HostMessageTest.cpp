/*
 * Feeds JSON bodies to parseHostMessage and compares the result with one expected message or with
 * nothing. The kind field picks the message type, and the remaining fields are then checked
 * against that type. A body that fails a check gives an empty result, not an exception or a
 * half-filled message.
 */
#include "preview/webview/HostMessage.h"

#include <gtest/gtest.h>

namespace sorvane::preview {
namespace {

using nlohmann::json;

struct MessageCase {
    std::string name;
    json body;
    // Empty means that the whole body must be turned down. Comparing optionals checks the message
    // type and its fields in one step.
    std::optional<HostMessage> expected;
};

class ParseHostMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ParseHostMessageTest, ChecksEveryField) { EXPECT_EQ(parseHostMessage(GetParam().body), GetParam().expected); }

// The rows pin down how strict each field is. A task line must be a whole number of at least 1, so
// 0, 2.5 and "3" all fail. Heights must be numbers, but an integer such as 40 is accepted where a
// double is kept. The hover flag takes a boolean or a number, with 0 read as false, but no text. A
// popup needs its main content, while a title of the wrong type is merely left out: title 4 still
// gives a table message, without a title.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseHostMessageTest,
    ::testing::Values(
        MessageCase{"taskBox", {{"kind", "taskCheckbox"}, {"line", 3}, {"checked", true}}, TaskCheckboxMessage{3, true}},
        MessageCase{"taskBoxCheckedAsText", {{"kind", "taskCheckbox"}, {"line", 3}, {"checked", "true"}}, std::nullopt},
        MessageCase{"taskBoxLineZero", {{"kind", "taskCheckbox"}, {"line", 0}, {"checked", false}}, std::nullopt},
        MessageCase{"taskBoxFractionalLine", {{"kind", "taskCheckbox"}, {"line", 2.5}, {"checked", false}}, std::nullopt},
        MessageCase{"taskBoxLineAsText", {{"kind", "taskCheckbox"}, {"line", "3"}, {"checked", false}}, std::nullopt},
        MessageCase{"height", {{"kind", "height"}, {"value", 812.2}}, HeightMessage{812.2}},
        MessageCase{"heightAsText", {{"kind", "height"}, {"value", "812"}}, std::nullopt},
        MessageCase{"pointer", {{"kind", "pointerPosition"}, {"value", 40}}, PointerPositionMessage{40}},
        MessageCase{"linkMenu", {{"kind", "linkContextMenu"}, {"url", "https://example.org/a?b#c"}},
                    LinkContextMenuMessage{"https://example.org/a?b#c"}},
        MessageCase{"linkMenuNotAURL", {{"kind", "linkContextMenu"}, {"url", "not a url"}}, std::nullopt},
        MessageCase{"scrollPosition", {{"kind", "scrollPosition"}, {"value", 40}}, ScrollPositionMessage{40}},
        MessageCase{"log", {{"kind", "log"}, {"message", "m"}}, LogMessage{"m"}},
        MessageCase{"hoverBoolean", {{"kind", "mermaidHover"}, {"value", true}}, MermaidHoverMessage{true}},
        MessageCase{"hoverNumber", {{"kind", "mermaidHover"}, {"value", 0}}, MermaidHoverMessage{false}},
        MessageCase{"hoverText", {{"kind", "mermaidHover"}, {"value", "yes"}}, std::nullopt},
        MessageCase{"mermaidPopup", {{"kind", "mermaidPopup"}, {"svg", "<svg/>"}, {"sectionTitle", "T"}},
                    MermaidPopupMessage{"<svg/>", "T"}},
        MessageCase{"mermaidPopupEmptySvg", {{"kind", "mermaidPopup"}, {"svg", ""}}, std::nullopt},
        MessageCase{"tablePopupNumericTitle", {{"kind", "tablePopup"}, {"markdown", "<table/>"}, {"title", 4}},
                    TablePopupMessage{"<table/>", std::nullopt}},
        MessageCase{"tablePopupWithoutMarkdown", {{"kind", "tablePopup"}, {"title", "T"}}, std::nullopt},
        MessageCase{"copyCode", {{"kind", "copyCode"}, {"value", "ls"}}, CopyCodeMessage{"ls"}},
        MessageCase{"scroll", {{"kind", "scroll"}, {"value", "pageDown"}}, ScrollMessage{ScrollCommand::pageDown}},
        MessageCase{"scrollUnknown", {{"kind", "scroll"}, {"value", "top"}}, std::nullopt},
        MessageCase{"unknownKind", {{"kind", "explode"}}, std::nullopt},
        MessageCase{"kindNotText", {{"kind", 3}}, std::nullopt},
        MessageCase{"notAnObject", json::array({"height", 3}), std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::preview
