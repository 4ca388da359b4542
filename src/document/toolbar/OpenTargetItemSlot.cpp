#include "document/toolbar/OpenTargetItemSlot.h"

#include "document/core/ToolbarItemIdentifiers.h"
#include "platform/l10n/Localization.h"

#include <gtkmm/button.h>

namespace sorvane::document {

std::shared_ptr<Gtk::Widget> makeOpenTargetItem(DocumentWindowController&, const std::string& identifier, bool) {
    // The menus of these items come with the open targets; until then they
    // show their place in the bar and do nothing.
    const char* icon = nullptr;
    std::string label;
    if (identifier == toolbar_item::openActions) {
        icon = "document-open-symbolic";
        label = SV_L10N("Open", "Open toolbar item label");
    } else if (identifier == toolbar_item::openWith) {
        icon = "system-run-symbolic";
        label = SV_L10N("Open With", "Open With toolbar item label");
    } else if (identifier == toolbar_item::openInLLM) {
        icon = "applications-science-symbolic";
        label = SV_L10N("Open in LLM", "Open in LLM toolbar item label");
    } else {
        return nullptr;
    }
    auto button = std::make_shared<Gtk::Button>();
    button->set_icon_name(icon);
    button->set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    button->set_sensitive(false);
    return button;
}

}  // namespace sorvane::document
