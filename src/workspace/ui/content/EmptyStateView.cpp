/*
 * Stacks an icon, a title and a wrapping description in a centred vertical box, all filled in once
 * by the constructor.
 */
#include "workspace/ui/content/EmptyStateView.h"

#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"

#include <gtkmm/image.h>

namespace sorvane::workspace::ui {

EmptyStateView::EmptyStateView(const std::string& symbol, const std::string& title, const std::string& description)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10)
{
    WorkspaceStyle::installForDefaultDisplay();
    set_halign(Gtk::Align::CENTER);
    // Centring keeps the box at its natural size; an owner can override it afterwards, as the
    // collections page does with Align::START.
    set_valign(Gtk::Align::CENTER);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(workspaceIconName(symbol));
    image->set_pixel_size(48);
    image->add_css_class("workspace-empty-state-icon");
    append(*image);
    title_.set_text(title);
    // With markup off, characters such as & and < appear as typed.
    title_.set_use_markup(false);
    title_.add_css_class("workspace-empty-state-title");
    append(title_);
    description_.set_text(description);
    description_.set_use_markup(false);
    description_.set_wrap(true);
    description_.set_justify(Gtk::Justification::CENTER);
    description_.add_css_class("workspace-secondary");
    append(description_);
}

}  // namespace sorvane::workspace::ui
