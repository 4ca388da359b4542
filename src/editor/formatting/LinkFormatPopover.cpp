/*
 * Builds the form for a link's text and address and reports the outcome through two callbacks. The
 * Save button and Return in either field lead to one method that checks the address itself, while
 * each change of the address applies the same check to the button. Cancel and Escape share the
 * other callback. The form never closes itself; that is left to the callbacks.
 */
#include "editor/formatting/LinkFormatPopover.h"

#include "editor/formatting/FormattingBarViews.h"
#include "editor/formatting/core/LinkFormatInput.h"
#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

namespace sorvane::editor::formatting {
namespace {

// Both labels get the same minimum width and are aligned right, so their ends line up beside the
// fields.
Gtk::Label* fieldLabel(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(1);
    label->set_size_request(34, -1);
    label->add_css_class("format-choice-secondary");
    return label;
}

// The visible labels are not linked to the entries, so each entry is given its name for assistive
// technology directly.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}  // namespace

LinkFormatPopover::LinkFormatPopover(const std::string& text, std::function<void()> cancel,
                                     std::function<void(const std::string& text, const std::string& url)> save)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10), cancel_(std::move(cancel)), save_(std::move(save)) {
    installFormattingStyle();
    add_css_class("link-format-form");
    set_size_request(320, -1);

    auto* header = Gtk::make_managed<Gtk::Label>(SV_L10N("Link", "Link popover header"));
    header->add_css_class("format-choice-header");
    append(*header);

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(8);
    grid->set_row_spacing(8);
    text_.set_text(text);
    text_.set_hexpand(true);
    text_.set_placeholder_text(SV_L10N("Display text (optional)", "Link popover text placeholder"));
    setAccessibleLabel(text_, SV_L10N("Display text", "Link popover text field"));
    url_.set_hexpand(true);
    url_.set_placeholder_text("https://example.com");
    setAccessibleLabel(url_, SV_L10N("URL", "Link popover address field"));
    grid->attach(*fieldLabel(SV_L10N("Text:", "Link popover text label")), 0, 0);
    grid->attach(text_, 1, 0);
    grid->attach(*fieldLabel(SV_L10N("URL:", "Link popover address label")), 0, 1);
    grid->attach(url_, 1, 1);
    append(*grid);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    cancelButton_.set_label(SV_L10N("Cancel", "Link popover button"));
    saveButton_.set_label(SV_L10N("Save", "Link popover button"));
    saveButton_.add_css_class("suggested-action");
    // The address field starts empty and its change signal has not fired yet, so the button must
    // be switched off by hand.
    saveButton_.set_sensitive(false);
    buttons->append(cancelButton_);
    buttons->append(saveButton_);
    append(*buttons);

    url_.signal_changed().connect([this] { saveButton_.set_sensitive(canSaveLinkAddress(url_.get_text().raw())); });
    cancelButton_.signal_clicked().connect([this] {
        if (cancel_) cancel_();
    });
    saveButton_.signal_clicked().connect([this] { trySave(); });
    // An entry emits activate on Return whether or not the Save button is sensitive, which is why
    // trySave checks the address again.
    text_.signal_activate().connect([this] { trySave(); });
    url_.signal_activate().connect([this] { trySave(); });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the form sees Escape before the focused entry does; returning true then
    // keeps the key from travelling on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The last argument, false, runs this handler ahead of the default one, so its result decides
    // whether the key is handled.
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            if (cancel_) cancel_();
            return true;
        },
        false);
    add_controller(keys);
    // Map fires at each showing, so the text field gets the focus each time, on an idle turn after
    // the map handler has returned. hide_return is needed because grab_focus returns a bool and
    // connect_once takes a slot without a result.
    signal_map().connect([this] {
        // Through a slot of the field, so a picker gone by then is left alone.
        Glib::signal_idle().connect_once(sigc::hide_return(sigc::mem_fun(text_, &Gtk::Widget::grab_focus)));
    });
}

// An address that fails the check ends the call silently and leaves the form as it is. The display
// text is not checked, so it may be empty.
void LinkFormatPopover::trySave() {
    const std::string url = url_.get_text().raw();
    if (!canSaveLinkAddress(url)) return;
    if (save_) save_(text_.get_text().raw(), savedLinkAddress(url));
}

}  // namespace sorvane::editor::formatting
