/*
 * Lays out the formatting buttons in five groups and shows reported state on them. Presses leave
 * by two routes: bold, italic and strikethrough activate a window action, while the other buttons
 * call a handler with the pressed button. State comes back through applyFormattingState(), which
 * walks a widget tree and recognises buttons by their widget names. Those names also serve
 * button(), so changing one affects both the state display and the lookups.
 */
#include "editor/formatting/FormattingBar.h"

#include "editor/formatting/core/FormattingBarState.h"
#include "platform/l10n/Localization.h"

#include <glibmm/variant.h>

namespace sorvane::editor::formatting {
namespace {

// The identifier is used twice, as the widget name that reports look for and as the command sent
// to the action, so the two cannot drift apart.
Gtk::Button* commandButton(const char* identifier, const char* icon, const std::string& toolTip, int width) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(icon);
    button->set_name(identifier);
    configureFormattingButton(*button, toolTip, width);
    button->set_action_name(kFormatCommandAction);
    button->set_action_target_value(Glib::Variant<Glib::ustring>::create(identifier));
    return button;
}

// Sets no action; the caller connects the click to a handler.
Gtk::Button* menuButton(const char* name, const char* icon, const std::string& toolTip, int width) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(name);
    button->set_child(*joinedImage(icon, "pan-down-symbolic", 5));
    configureFormattingButton(*button, toolTip, width);
    return button;
}

// Handles the view first and then its children, so nested buttons are reached at any depth, even
// below a view that has no look of its own.
void visit(Gtk::Widget& view, int level, const std::set<std::string>& commands) {
    const std::string identifier = view.get_name();
    // Both the type and the name must match; a heading button with another name is treated like an
    // ordinary button.
    if (auto* heading = dynamic_cast<FormattingHeadingButton*>(&view); heading && identifier == "heading") {
        heading->applyHeadingTitle(level);
    } else if (auto look = formattingButtonLook(identifier, commands); look && dynamic_cast<Gtk::Button*>(&view)) {
        if (auto* toggle = dynamic_cast<Gtk::ToggleButton*>(&view)) {
            // Setting the state emits "toggled" but not "clicked", so a report does not open the
            // link picker.
            toggle->set_active(look->on);
        }
        if (look->tinted) {
            view.add_css_class("formatting-active");
        } else {
            // Removing the class matters as much as adding it: otherwise a button would stay
            // tinted after its command is no longer active.
            view.remove_css_class("formatting-active");
        }
    }
    for (auto* child = view.get_first_child(); child; child = child->get_next_sibling()) visit(*child, level, commands);
}

Gtk::Button* find(Gtk::Widget& view, std::string_view identifier) {
    if (view.get_name().raw() == identifier) {
        // A view that has the name but is no button does not end the search; its children and
        // later siblings are still tried. The first button in depth-first order wins.
        if (auto* button = dynamic_cast<Gtk::Button*>(&view)) return button;
    }
    for (auto* child = view.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = find(*child, identifier)) return found;
    }
    return nullptr;
}

}  // namespace

FormattingBar::FormattingBar(Handlers handlers)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), handlers_(std::move(handlers)) {
    installFormattingStyle();
    add_css_class("formatting-bar-groups");
    set_hexpand(false);
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::CENTER);

    heading_ = Gtk::make_managed<FormattingHeadingButton>();
    heading_->set_name("heading");
    configureFormattingButton(*heading_, SV_L10N("Text Style", "Formatting toolbar heading button"),
                              kHeadingButtonMinimumWidth);
    // Shows the normal text title until the first report arrives.
    heading_->applyHeadingTitle(0);
    heading_->signal_clicked().connect([this] {
        // Each handler may be left empty, and the press then does nothing.
        if (handlers_.showHeadingMenu) handlers_.showHeadingMenu(*heading_);
    });

    auto* bold = commandButton("bold", "format-text-bold-symbolic", SV_L10N("Bold", "Formatting toolbar tooltip"), 36);
    auto* italic =
        commandButton("italic", "format-text-italic-symbolic", SV_L10N("Italic", "Formatting toolbar tooltip"), 36);
    auto* strikethrough = commandButton("strikethrough", "format-text-strikethrough-symbolic",
                                        SV_L10N("Strikethrough", "Formatting toolbar tooltip"), 36);

    auto* link = Gtk::make_managed<Gtk::ToggleButton>();
    link->set_icon_name("insert-link-symbolic");
    link->set_name("link");
    configureFormattingButton(*link, SV_L10N("Link", "Formatting toolbar tooltip"), 28);
    // A press opens the link picker; only reports switch the button.
    link->signal_clicked().connect([this, link] {
        // GTK has already flipped the toggle when this runs, so flipping it again restores the
        // reported state: off becomes on by the press and off again here. It comes before the
        // handler, which therefore sees the restored state, and it emits no second click.
        link->set_active(!link->get_active());
        if (handlers_.showLinkPopover) handlers_.showLinkPopover(*link);
    });

    auto* lists = menuButton("lists", "view-list-bullet-symbolic", SV_L10N("Lists", "Formatting toolbar list menu"), 54);
    lists->signal_clicked().connect([this, lists] {
        if (handlers_.showListMenu) handlers_.showListMenu(*lists);
    });
    auto* more = menuButton("more", "list-add-symbolic", SV_L10N("More Formatting", "Formatting toolbar more menu"), 52);
    more->signal_clicked().connect([this, more] {
        if (handlers_.showMoreFormattingMenu) handlers_.showMoreFormattingMenu(*more);
    });

    // The order of these calls is the order of the groups on screen.
    append(*Gtk::make_managed<FormattingGlassView>(std::vector<Gtk::Widget*>{heading_}));
    append(*Gtk::make_managed<FormattingGlassView>(std::vector<Gtk::Widget*>{bold, italic, strikethrough}));
    append(*Gtk::make_managed<FormattingGlassView>(std::vector<Gtk::Widget*>{link}));
    append(*Gtk::make_managed<FormattingGlassView>(std::vector<Gtk::Widget*>{lists}));
    append(*Gtk::make_managed<FormattingGlassView>(std::vector<Gtk::Widget*>{more}));
}

Gtk::Button* FormattingBar::button(std::string_view identifier) const {
    // The search needs non-const access to walk the children but changes nothing; the cast lets a
    // const bar hand out a button that can be changed.
    return find(const_cast<FormattingBar&>(*this), identifier);
}

// The root may be any widget, not just a bar, and every matching button below it is updated.
void applyFormattingState(Gtk::Widget& root, int headingLevel, const std::set<std::string>& activeCommands) {
    visit(root, headingLevel, activeCommands);
}

}  // namespace sorvane::editor::formatting
