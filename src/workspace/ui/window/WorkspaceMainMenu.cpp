/*
 * Turns the menu layout into a Gio menu model and into key bindings, in two separate passes. Both
 * name an item through detailedAction(), so a key and its menu item trigger the same action with
 * the same parameter.
 */
#include "workspace/ui/window/WorkspaceMainMenu.h"

#include <giomm/menuitem.h>

namespace sorvane::workspace {

namespace {

// Writes GAction's detailed form: action "app.x" with parameter "a" becomes app.x('a'). The
// parameter goes in unescaped, so it must hold no single quote or backslash.
std::string detailedAction(const WorkspaceMenuItem& item)
{
    if (!item.parameter) return item.action;
    return item.action + "('" + *item.parameter + "')";
}

}  // namespace

Glib::RefPtr<Gio::Menu> buildWorkspaceMenuModel(const std::vector<WorkspaceMenu>& layout,
                                               const Glib::RefPtr<Gio::MenuModel>& windowList)
{
    auto bar = Gio::Menu::create();
    for (std::size_t index = 0; index < layout.size(); ++index) {
        const WorkspaceMenu& menu = layout[index];
        auto model = Gio::Menu::create();
        for (const auto& section : menu.sections) {
            auto items = Gio::Menu::create();
            for (const auto& entry : section) {
                auto item = Gio::MenuItem::create(entry.title, detailedAction(entry));
                // This attribute is for the menu to display; the binding itself is made in
                // bindWorkspaceMenuAccelerators().
                if (!entry.accelerator.empty()) {
                    item->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(entry.accelerator));
                }
                items->append_item(item);
            }
            model->append_section(items);
        }
        // The section links to the list model, so later changes to the list show in the menu. A
        // null list adds no section.
        if (index + 1 == layout.size() && windowList) model->append_section(windowList);
        bar->append_submenu(menu.title, model);
    }
    return bar;
}

void bindWorkspaceMenuAccelerators(Gtk::Application& application, const std::vector<WorkspaceMenu>& layout)
{
    for (const auto& menu : layout) {
        for (const auto& section : menu.sections) {
            for (const auto& entry : section) {
                if (entry.accelerator.empty() || !entry.registerAccelerator) continue;
                // Replaces the keys set earlier for the same detailed action, so of two entries
                // with equal action and parameter the last one wins.
                application.set_accels_for_action(detailedAction(entry), {entry.accelerator});
            }
        }
    }
}

}  // namespace sorvane::workspace
