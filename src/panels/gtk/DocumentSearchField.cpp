#include "panels/gtk/DocumentSearchField.h"

#include "platform/l10n/Localization.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/root.h>

#include <algorithm>

namespace sorvane::panels {

DocumentSearchField::DocumentSearchField() {
    const std::string hint = SV_L10N("Search in Document", "Toolbar search field tooltip and placeholder");
    // gtkmm's setter goes through GtkEntry, which a GTK 4 search entry is not;
    // the property is the entry's own.
    g_object_set(gobj(), "placeholder-text", hint.c_str(), nullptr);
    set_tooltip_text(hint);
    // "changed" rather than the entry's own delayed "search-changed": the
    // window's delay is the one that counts, and clearing must act at once.
    changed_ = signal_changed().connect([this] {
        if (onTextChanged) onTextChanged(get_text());
    });
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
            if (onReturn) onReturn((state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK);
            return true;
        },
        false);
    add_controller(keys);
}

void DocumentSearchField::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    Gtk::SearchEntry::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != Gtk::Orientation::HORIZONTAL) return;
    // The field gives way before the window widens for the bar's items.
    minimum = std::max(minimum, kMinimumWidth);
    natural = std::max(minimum, kWidth);
}

void DocumentSearchField::setTextQuietly(const std::string& text) {
    changed_.block();
    set_text(text);
    changed_.unblock();
}

void DocumentSearchField::focusAndSelectAll() {
    grab_focus();
    select_region(0, -1);
}

bool DocumentSearchField::hasKeyboardFocus() const {
    auto* root = const_cast<DocumentSearchField*>(this)->get_root();
    if (!root) return false;
    for (auto* focus = root->get_focus(); focus; focus = focus->get_parent()) {
        if (focus == this) return true;
    }
    return false;
}

void DocumentSearchField::resignFocus() {
    if (!hasKeyboardFocus()) return;
    if (auto* root = get_root()) root->unset_focus();
}

}  // namespace sorvane::panels
