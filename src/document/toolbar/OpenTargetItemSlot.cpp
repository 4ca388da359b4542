/*
 * Maps a toolbar identifier to an icon, a label and an item kind, then builds one of two widgets
 * from them. A slot for a real bar gets the working item inside a box; the other case gets a
 * button that is only a picture. The kind matters only to the working item, the icon and label
 * only to the picture.
 */
#include "document/toolbar/OpenTargetItemSlot.h"

#include "document/DocumentWindowOpenTargets.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "platform/l10n/Localization.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace sorvane::document {

std::shared_ptr<Gtk::Widget> makeOpenTargetItem(DocumentWindowController& window, const std::string& identifier,
                                                bool willBeInserted) {
    const char* icon = nullptr;
    std::string label;
    OpenTargetItemKind kind;
    if (identifier == toolbar_item::openActions) {
        icon = "document-open-symbolic";
        label = SV_L10N("Open", "Open toolbar item label");
        kind = OpenTargetItemKind::openActions;
    } else if (identifier == toolbar_item::openWith) {
        icon = "system-run-symbolic";
        label = SV_L10N("Open With", "Open With toolbar item label");
        kind = OpenTargetItemKind::openWith;
    } else if (identifier == toolbar_item::openInLLM) {
        icon = "applications-science-symbolic";
        label = SV_L10N("Open in LLM", "Open in LLM toolbar item label");
        kind = OpenTargetItemKind::openInLLM;
    } else {
        // Leaving here also keeps `kind`, which has no initial value, from being read unset.
        return nullptr;
    }
    if (willBeInserted) {
        // The live item is managed by its parent; this box is the bar's handle on it.
        auto* item = makeOpenTargetToolbarItem(kind, window);
        // Checked before the box is made, so the caller gets null instead of an empty holder.
        if (!item) return nullptr;
        auto holder = std::make_shared<Gtk::Box>();
        holder->append(*item);
        return holder;
    }
    // The customisation dialog's picture of the item.
    auto button = std::make_shared<Gtk::Button>();
    // The face starts icon-only with its text hidden, so the tooltip and the accessible label
    // below carry the name.
    ToolbarItemFace::install(*button, icon, label);
    button->set_tooltip_text(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    button->set_sensitive(false);
    return button;
}

}  // namespace sorvane::document
