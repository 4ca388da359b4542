/*
 * Lets the reader step back and forth through the reading history and reopen a recently read file
 * from a menu. The widget keeps no history of its own: the shared state holds it, clicks and menu
 * actions call into that state, and the state's signals schedule a repaint. The repaint then sets
 * which arrows can be pressed and builds the menu anew.
 */
#include "workspace/ui/content/WorkspaceReadingNavigation.h"

#include "platform/text/Utf8.h"
#include "workspace/ui/content/core/ReadingNavigationModel.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <giomm/menu.h>

namespace sorvane::workspace::ui {

namespace {

// A menu takes "_" as the mark of a mnemonic; a file's name shows as it is,
// bytes that are not UTF-8 as replacement characters.
Glib::ustring menuLabel(const std::string& name)
{
    const std::string text = platform::sanitizeUtf8(name);
    // Doubling the mark makes the menu show one plain underscore: "a_b" becomes "a__b" and reads
    // as "a_b" again. Comparing single bytes is enough, since in UTF-8 no byte of a longer
    // character equals "_".
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '_') escaped += '_';
        escaped += c;
    }
    return escaped;
}

}  // namespace

WorkspaceReadingNavigation::WorkspaceReadingNavigation(std::shared_ptr<WorkspaceState> state)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), state_(std::move(state))
{
    WorkspaceStyle::installForDefaultDisplay();
    set_margin_start(4);
    set_margin_end(4);
    set_valign(Gtk::Align::CENTER);
    back_.set_icon_name(workspaceIconName("chevron.left"));
    back_.set_tooltip_text(kBackTooltip);
    setAccessibleLabel(back_, "后退");
    back_.set_has_frame(false);
    back_.signal_clicked().connect([this] {
        // The button's sensitivity dates from the last repaint, so the state is asked again at the
        // click.
        if (state_->canMoveInReadingHistory(-1)) state_->moveInReadingHistory(-1);
    });
    append(back_);
    forward_.set_icon_name(workspaceIconName("chevron.right"));
    forward_.set_tooltip_text(kForwardTooltip);
    setAccessibleLabel(forward_, "前进");
    forward_.set_has_frame(false);
    forward_.signal_clicked().connect([this] {
        if (state_->canMoveInReadingHistory(1)) state_->moveInReadingHistory(1);
    });
    append(forward_);
    recent_.set_icon_name(workspaceIconName("clock.arrow.circlepath"));
    recent_.set_tooltip_text(kRecentTooltip);
    setAccessibleLabel(recent_, kRecentTooltip);
    recent_.set_has_frame(false);
    actions_ = Gio::SimpleActionGroup::create();
    // File ids are bytes (a name need not be UTF-8): the target is a byte string.
    actions_->add_action_with_parameter("open", Glib::VARIANT_TYPE_BYTESTRING, [this](const Glib::VariantBase& value) {
        openRecentReading(*state_, Glib::VariantBase::cast_dynamic<Glib::Variant<std::string>>(value).get());
    });
    actions_->add_action("notebook", [this] { state_->readingNotebookPresented.set(true); });
    // The prefix given here joins the action names, so "open" is reached as "reading.open"; the
    // menu items in repaint() must use the same names.
    insert_action_group("reading", actions_);
    append(recent_);
    for (auto* signal : {&state_->readingMemory.changed(), &state_->libraryTree.changed(),
                         &state_->usingSample.changed()})
        repaint_.follow(*signal);
    repaint();
}

void WorkspaceReadingNavigation::repaint()
{
    back_.set_sensitive(state_->canMoveInReadingHistory(-1));
    forward_.set_sensitive(state_->canMoveInReadingHistory(1));
    auto menu = Gio::Menu::create();
    auto visits = Gio::Menu::create();
    const auto entries = recentReadingEntries(*state_);
    for (const auto& entry : entries) {
        auto item = Gio::MenuItem::create(menuLabel(entry.title), "");
        // The id travels as the action's target, unescaped, in the byte-string type "open" was
        // registered with; a target of another type would not activate it.
        item->set_action_and_target("reading.open", Glib::Variant<std::string>::create(entry.fileID));
        visits->append_item(item);
    }
    // No action named "none" is registered, so this line shows greyed out and only tells that the
    // list is empty.
    if (entries.empty()) visits->append(kNoReadingYet, "reading.none");
    menu->append_section(visits);
    auto notes = Gio::Menu::create();
    notes->append(kAllReadingNotes, "reading.notebook");
    menu->append_section(notes);
    recent_.set_menu_model(menu);
}

}  // namespace sorvane::workspace::ui
