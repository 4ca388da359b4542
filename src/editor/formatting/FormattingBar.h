#pragma once

#include "editor/formatting/FormattingBarViews.h"

#include <gtkmm/box.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace sorvane::editor::formatting {

/// The window action every formatting command goes through (a string
/// target: the command name) and the heading action (an integer target: the
/// level, sent as the command "h<level>").
inline constexpr const char* kFormatCommandAction = "win.format-command";
inline constexpr const char* kHeadingCommandAction = "win.heading-command";

/// The formatting bar's five groups, floating at the trailing side: the text
/// style, bold/italic/strikethrough, link, lists and more. Every command
/// button is named after the command it stands for ("bold", ..., "link",
/// "heading"). Bold, italic and strikethrough send their command through
/// win.format-command; the other buttons open their pickers through the
/// handlers, with the pressed button. Main thread.
class FormattingBar : public Gtk::Box {
public:
    struct Handlers {
        std::function<void(Gtk::Button&)> showHeadingMenu;
        std::function<void(Gtk::Button&)> showLinkPopover;
        std::function<void(Gtk::Button&)> showListMenu;
        std::function<void(Gtk::Button&)> showMoreFormattingMenu;
    };

    explicit FormattingBar(Handlers handlers);

    FormattingHeadingButton& headingButton() { return *heading_; }
    /// The button named `identifier` (also "lists" and "more"), or null.
    Gtk::Button* button(std::string_view identifier) const;

private:
    Handlers handlers_;
    FormattingHeadingButton* heading_ = nullptr;
};

/// Shows a formatting report on the view tree under `root`, visiting views
/// in order: the heading button takes the level's title, bold, italic and
/// strikethrough are tinted when active (never switched on), the link
/// button is switched on or off. Other views are left alone; nothing is
/// clicked.
void applyFormattingState(Gtk::Widget& root, int headingLevel, const std::set<std::string>& activeCommands);

}  // namespace sorvane::editor::formatting
