/*
 * Shows a filter field above a scrolled list of languages and reports the chosen language id
 * through one callback. Each edit of the filter runs rebuild(), which asks codeLanguageSections()
 * for the sections and replaces the whole list widget. A click on a row and Return in the filter
 * both end in select_, and the picker does not close itself afterwards. shownRowKeys() reads back
 * the widgets rebuild() made, so the two must agree on the nesting of list, group and row.
 */
#include "editor/formatting/CodeLanguagePopover.h"

#include "editor/formatting/FormattingBarViews.h"
#include "editor/formatting/core/CodeLanguageSections.h"
#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace sorvane::editor::formatting {
namespace {

// "bash" gets a themed icon; the other languages show their glyph as text.
Gtk::Widget* languageIcon(const CodeLanguageOption& option) {
    Gtk::Widget* icon = nullptr;
    if (option.id == "bash") {
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name("utilities-terminal-symbolic");
        icon = image;
    } else {
        auto* glyph = Gtk::make_managed<Gtk::Label>(option.glyph);
        glyph->add_css_class("code-language-glyph");
        icon = glyph;
    }
    icon->add_css_class("format-choice-secondary");
    // A minimum width, so names start in the same column whenever the icon fits in 18 pixels; -1
    // leaves the height natural.
    icon->set_size_request(18, -1);
    return icon;
}

}  // namespace

CodeLanguagePopover::CodeLanguagePopover(std::vector<CodeLanguageOption> recent,
                                         std::function<void(const std::string& id)> select)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), recent_(std::move(recent)), select_(std::move(select)) {
    installFormattingStyle();
    add_css_class("code-language-picker");
    set_size_request(220, 358);
    set_margin(8);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    row->add_css_class("code-language-filter");
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("edit-find-symbolic");
    symbol->add_css_class("format-choice-secondary");
    row->append(*symbol);
    filter_.set_has_frame(false);
    filter_.set_hexpand(true);
    filter_.set_placeholder_text(SV_L10N("Filter", "Code language filter placeholder"));
    const std::string label = SV_L10N("Filter code languages", "Code language filter accessibility label");
    // The property list is variadic and must end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(filter_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    row->append(filter_);
    append(*row);

    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    append(scroller_);

    filter_.signal_changed().connect([this] { rebuild(); });
    filter_.signal_activate().connect([this] {
        // Without a match there is no id, and Return does nothing.
        if (auto id = codeLanguageForReturn(std::string(filter_.get_text())); id && select_) select_(*id);
    });
    // Typing goes straight into the filter once the picker shows.
    signal_map().connect([this] {
        // Through a slot of the field, so a picker gone by then is left alone.
        Glib::signal_idle().connect_once(sigc::hide_return(sigc::mem_fun(filter_, &Gtk::Widget::grab_focus)));
    });
    // The first fill, with the filter still empty; list_ is null until this call.
    rebuild();
}

// Builds a new list each time instead of hiding rows, so a pointer to a row must not be kept
// across a change of the filter.
void CodeLanguagePopover::rebuild() {
    list_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    list_->set_halign(Gtk::Align::FILL);
    const auto sections = codeLanguageSections(std::string(filter_.get_text()), recent_);
    if (sections.empty()) {
        auto* none = Gtk::make_managed<Gtk::Label>(SV_L10N("No matching languages", "Code language filter"));
        none->add_css_class("code-language-empty");
        none->set_xalign(0);
        list_->append(*none);
    }
    for (const auto& section : sections) {
        auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        auto* title = Gtk::make_managed<Gtk::Label>(section.title);
        title->add_css_class("code-language-section-title");
        title->set_xalign(0);
        group->append(*title);
        for (const auto& option : section.languages) {
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
            content->append(*languageIcon(option));
            auto* name = Gtk::make_managed<Gtk::Label>(option.name);
            name->set_xalign(0);
            name->set_hexpand(true);
            content->append(*name);
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->add_css_class("flat");
            button->add_css_class("code-language-row");
            button->set_child(*content);
            // The section is part of the key, so a language listed under two sections still has
            // two distinct row names.
            button->set_name(codeLanguageRowKey(section.id, option.id));
            button->set_focus_on_click(false);
            // The id is copied into the handler because option refers into sections, which is gone
            // once rebuild() returns.
            button->signal_clicked().connect([this, id = option.id] {
                if (select_) select_(id);
            });
            group->append(*button);
        }
        list_->append(*group);
    }
    // Replacing the child drops the scroller's hold on the previous managed list. A box cannot
    // scroll by itself, so GTK wraps it in a viewport; list_ still points at the box.
    scroller_.set_child(*list_);
}

std::vector<std::string> CodeLanguagePopover::shownRowKeys() const {
    std::vector<std::string> keys;
    if (!list_) return keys;
    // The button test skips each group's title label. The "No matching languages" label sits where
    // a group would and holds no buttons, so an empty result gives no keys.
    for (auto* group = list_->get_first_child(); group; group = group->get_next_sibling()) {
        for (auto* row = group->get_first_child(); row; row = row->get_next_sibling()) {
            if (dynamic_cast<Gtk::Button*>(row)) keys.push_back(row->get_name());
        }
    }
    return keys;
}

}  // namespace sorvane::editor::formatting
