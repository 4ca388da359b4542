/*
 * Builds menu models whose items carry an action name and a target value instead of a click
 * handler. commandItem() and headingItem() make the items, appendLists() serves both the list menu
 * and the Format menu, and the make functions arrange them. Every call of a make function returns
 * a fresh model, so changing one menu leaves the others alone. An item works only while its target
 * type matches the parameter type of the window action it names.
 */
#include "editor/formatting/FormatMenu.h"

#include "editor/formatting/FormattingBar.h"
#include "platform/l10n/Localization.h"

#include <giomm/themedicon.h>
#include <glibmm/variant.h>

namespace sorvane::editor::formatting {
namespace {

// Without an icon name the item shows its title alone.
Glib::RefPtr<Gio::MenuItem> commandItem(const std::string& title, const char* command, const char* icon = nullptr) {
    auto item = Gio::MenuItem::create(title, "");
    // The target is a string variant holding the command name, sent to the same action as the
    // bar's own command buttons.
    item->set_action_and_target(kFormatCommandAction, Glib::Variant<Glib::ustring>::create(command));
    if (icon) item->set_icon(Gio::ThemedIcon::create(icon));
    return item;
}

// Level 0 stands for normal text and has its own title; other levels put their number into the
// heading title.
Glib::RefPtr<Gio::MenuItem> headingItem(int level) {
    std::string title;
    if (level == 0) {
        title = SV_L10N("Normal Text", "Formatting toolbar heading menu");
    } else {
        title = SV_L10N("Heading %d", "Formatting toolbar heading menu level");
        // For level 2, "Heading %d" becomes "Heading 2". The marker is searched for, so a
        // translation may place it anywhere, and a title without it stays as it is.
        if (auto at = title.find("%d"); at != std::string::npos) title.replace(at, 2, std::to_string(level));
    }
    auto item = Gio::MenuItem::create(title, "");
    // The level travels as a 32-bit integer variant, not as a string, so it needs an action of its
    // own.
    item->set_action_and_target(kHeadingCommandAction, Glib::Variant<gint32>::create(level));
    return item;
}

void appendLists(const Glib::RefPtr<Gio::Menu>& menu) {
    menu->append_item(commandItem(SV_L10N("Bulleted List", "Formatting toolbar tooltip"), "bulletList",
                                  "view-list-bullet-symbolic"));
    menu->append_item(commandItem(SV_L10N("Numbered List", "Formatting toolbar tooltip"), "orderedList",
                                  "view-list-ordered-symbolic"));
    menu->append_item(
        commandItem(SV_L10N("Task List", "Formatting toolbar tooltip"), "taskList", "checkbox-checked-symbolic"));
}

}  // namespace

Glib::RefPtr<Gio::Menu> makeHeadingMenu() {
    auto menu = Gio::Menu::create();
    auto normal = Gio::Menu::create();
    normal->append_item(headingItem(0));
    // Normal text is a section by itself, which GTK sets apart from the levels below.
    menu->append_section(normal);
    auto levels = Gio::Menu::create();
    // The short menu stops at level 3; levels 4 to 6 are offered in makeFormatMenu().
    for (int level = 1; level <= 3; ++level) levels->append_item(headingItem(level));
    menu->append_section(levels);
    return menu;
}

Glib::RefPtr<Gio::Menu> makeListMenu() {
    auto menu = Gio::Menu::create();
    appendLists(menu);
    return menu;
}

Glib::RefPtr<Gio::Menu> makeMoreFormattingMenu() {
    auto menu = Gio::Menu::create();
    menu->append_item(
        commandItem(SV_L10N("Block Quote", "Formatting toolbar tooltip"), "quote", "sorvane-format-quote-symbolic"));
    menu->append_item(
        commandItem(SV_L10N("Inline Code", "Formatting toolbar tooltip"), "code", "sorvane-format-code-symbolic"));
    return menu;
}

Glib::RefPtr<Gio::Menu> makeFormatMenu() {
    auto menu = Gio::Menu::create();
    auto inline_ = Gio::Menu::create();
    inline_->append_item(commandItem(SV_L10N("Bold", "Format menu"), "bold"));
    inline_->append_item(commandItem(SV_L10N("Italic", "Format menu"), "italic"));
    inline_->append_item(commandItem(SV_L10N("Strikethrough", "Format menu"), "strikethrough"));
    inline_->append_item(commandItem(SV_L10N("Inline Code", "Format menu"), "code"));
    inline_->append_item(commandItem(SV_L10N("Link", "Format menu"), "link"));
    menu->append_section(inline_);
    auto headings = Gio::Menu::create();
    // Starts at 0, so normal text shares one section with the six headings.
    for (int level = 0; level <= 6; ++level) headings->append_item(headingItem(level));
    menu->append_section(headings);
    auto blocks = Gio::Menu::create();
    // These three items bring their icons along; the other items of this menu have none.
    appendLists(blocks);
    blocks->append_item(commandItem(SV_L10N("Block Quote", "Format menu"), "quote"));
    menu->append_section(blocks);
    return menu;
}

}  // namespace sorvane::editor::formatting
