#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace sorvane::editor::formatting {

// ---- How the editor's formatting report shows on the bar ----------------------

/// The look of one bar button for a report. Bold, italic and strikethrough
/// are momentary buttons that show an active command by their tint; the link
/// button is a toggle that shows it by being on.
struct FormattingButtonLook {
    bool on = false;
    bool tinted = false;
    bool operator==(const FormattingButtonLook&) const = default;
};

/// The look of the button with `identifier` for the active `commands`;
/// nothing for buttons a report leaves alone (the heading button has its
/// own title rule, list and more buttons never change). Pure.
std::optional<FormattingButtonLook> formattingButtonLook(std::string_view identifier,
                                                         const std::set<std::string>& commands);

/// The heading button's title: "Body" for level 0, else "Heading <level>"
/// (localised).
std::string headingTitle(int level);

/// The smallest width of the heading button, in pixels.
inline constexpr int kHeadingButtonMinimumWidth = 70;
/// Space added around the heading button's content.
inline constexpr int kHeadingButtonExtraWidth = 12;

/// The heading button's width for content of `contentWidth`: the content
/// rounded up plus `extra`, never below 70. Pure.
int headingButtonWidth(double contentWidth, int extra = kHeadingButtonExtraWidth);

}  // namespace sorvane::editor::formatting
