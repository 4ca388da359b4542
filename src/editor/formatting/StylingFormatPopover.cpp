/*
 * Lists the block styles and reports a pressed one, except that the fenced row opens a second
 * popover for the language. `languages_` owns the current popover and `languagePicker_` points at
 * the picker inside it. Closing moves the popover to `retired_`, where an idle callback or the
 * destructor detaches and frees it. Each opening builds a new popover, so no filter text or recent
 * list carries over.
 */
#include "editor/formatting/StylingFormatPopover.h"

#include "platform/l10n/Localization.h"

#include <glibmm/main.h>

namespace sorvane::editor::formatting {

StylingFormatPopover::StylingFormatPopover(
    const std::string& selectedStyle, std::function<void(const std::string& style, const std::string& language)> select,
    std::shared_ptr<platform::UserDefaults> defaults)
    : FormatChoiceList(SV_L10N("Styling", "Block style popover header")),
      select_(std::move(select)),
      defaults_(std::move(defaults)) {
    struct Choice {
        const char* id;
        std::string title;
        const char* icon;
    };
    const Choice choices[] = {
        {"none", SV_L10N("None", "Block style"), "format-text-plaintext-symbolic"},
        {"quote", SV_L10N("Blockquote", "Block style"), "sorvane-format-quote-symbolic"},
        {"code", SV_L10N("Code", "Block style"), "sorvane-format-code-symbolic"},
        {"plain", SV_L10N("Plain Text Block", "Block style"), "format-justify-left-symbolic"},
        {"fenced", SV_L10N("Code Block", "Block style"), "sorvane-format-code-symbolic"},
        {"table", SV_L10N("Table", "Block style"), "view-grid-symbolic"},
    };
    for (const auto& choice : choices) {
        Row row;
        row.title = choice.title;
        row.icon = choice.icon;
        row.selected = selectedStyle == choice.id;
        // Both sides would be plain character pointers without the string_view, and == would then
        // compare addresses.
        row.trailingChevron = std::string_view(choice.id) == "fenced";
        const std::string id = choice.id;
        // The row is added with an empty handler and connected below, because the fenced row's
        // handler needs the button itself to place the popover.
        Gtk::Button* button = &addRow(row, {});
        button->set_name(id);
        if (id == "fenced") {
            button->signal_clicked().connect([this, button] { toggleLanguages(*button); });
        } else {
            button->signal_clicked().connect([this, id] {
                if (select_) select_(id, "");
            });
        }
    }
}

// A popover attached with set_parent must be detached before its parent goes away, so one still
// held joins the retired ones and all are detached here.
StylingFormatPopover::~StylingFormatPopover() {
    if (languages_) retired_.push_back(std::move(languages_));
    disposeRetired();
}

void StylingFormatPopover::disposeRetired() {
    for (auto& popover : retired_) {
        // Detaching comes before the clear below, which destroys the popovers; one that has
        // already lost its parent is skipped.
        if (popover->get_parent()) popover->unparent();
    }
    retired_.clear();
}

// A popover that was dismissed without closeLanguages is still held but no longer visible, so both
// conditions are needed.
bool StylingFormatPopover::showsLanguages() const { return languages_ && languages_->get_visible(); }

void StylingFormatPopover::closeLanguages() {
    if (!languages_) return;
    languages_->popdown();
    // Dropped on a later turn: this may run inside the picker's own signal.
    retired_.push_back(std::move(languages_));
    // The picker lives on until the idle turn, but it counts as gone from here on. `languages_` is
    // already null after the move, so a second call returns at once.
    languagePicker_ = nullptr;
    // The slot is bound to this widget, so it is dropped if the widget is destroyed before the
    // idle turn comes.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &StylingFormatPopover::disposeRetired));
}

void StylingFormatPopover::toggleLanguages(Gtk::Button& row) {
    if (showsLanguages()) {
        closeLanguages();
        return;
    }
    // Reached when nothing is visible; it retires a popover that was dismissed some other way,
    // before a new one takes its place.
    closeLanguages();
    // A fresh picker every time: the recent list is read again, the filter is empty.
    auto recent = defaults_ ? CodeLanguageOption::recent(*defaults_) : std::vector<CodeLanguageOption>{};
    // The picker is managed and belongs to the popover once set as its child. This callback leaves
    // the popover open after a choice.
    auto* picker = Gtk::make_managed<CodeLanguagePopover>(std::move(recent), [this](const std::string& language) {
        if (defaults_) CodeLanguageOption::recordRecent(language, *defaults_);
        if (select_) select_("fenced", language);
    });
    languagePicker_ = picker;
    languages_ = std::make_unique<Gtk::Popover>();
    languages_->add_css_class("code-language-popover");
    languages_->set_child(*picker);
    languages_->set_position(Gtk::PositionType::LEFT);
    // Hung from this view rather than the row: a box takes its popovers
    // down with itself, a button would leave them dangling.
    languages_->set_parent(*this);
    graphene_rect_t bounds;
    // The row's bounds are taken in this view's coordinates, because this view is the popover's
    // parent. Converting to int cuts fractions, so 26.5 becomes 26. If the bounds can't be
    // computed, no target is set and the popover opens without pointing at the row.
    if (gtk_widget_compute_bounds(GTK_WIDGET(row.gobj()), GTK_WIDGET(gobj()), &bounds)) {
        languages_->set_pointing_to(Gdk::Rectangle(int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width),
                                                   int(bounds.size.height)));
    }
    languages_->popup();
}

}  // namespace sorvane::editor::formatting
