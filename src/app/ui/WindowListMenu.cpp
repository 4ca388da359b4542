/*
 * Fills one menu section with the open windows. Each rebuild() recomputes all titles together,
 * since a title depends on the other files, and labels() reads the result back from the menu
 * itself.
 */
#include "app/ui/WindowListMenu.h"

#include "app/core/WindowTitles.h"

#include <giomm/menuitem.h>
#include <glibmm/variant.h>

namespace sorvane::app {

WindowListMenu::WindowListMenu() : section_(Gio::Menu::create()) {}

void WindowListMenu::rebuild(const std::vector<Entry>& entries) {
    std::vector<std::optional<std::filesystem::path>> files;
    files.reserve(entries.size());
    // One element per entry, empty ones included, so that titles[i] below belongs to entries[i].
    for (const Entry& entry : entries) files.push_back(entry.fileURL);
    const auto titles = documentWindowTitles(files);
    section_->remove_all();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto item = Gio::MenuItem::create(titles[i].value_or(entries[i].title), "");
        // The target is the position in this call's `entries`; when the window order changes, old
        // items point at other windows until the next rebuild.
        item->set_action_and_target("app.show-window", Glib::Variant<gint32>::create(gint32(i)));
        section_->append_item(item);
    }
}

std::vector<std::string> WindowListMenu::labels() const {
    std::vector<std::string> labels;
    for (int i = 0; i < section_->get_n_items(); ++i) {
        Glib::VariantBase label = section_->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
        if (label) labels.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
    }
    return labels;
}

}  // namespace sorvane::app
