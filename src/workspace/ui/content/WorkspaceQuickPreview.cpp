#include "workspace/ui/content/WorkspaceQuickPreview.h"

#include "workspace/state/WorkspaceStarsPages.h"
#include "workspace/ui/content/WorkspaceMediaPreview.h"
#include "workspace/ui/content/core/QuickPreviewModel.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace sorvane::workspace::ui {

namespace {

Gtk::Label* wrappedLabel(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* label = makePlainLabel(text, classes);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    label->set_halign(Gtk::Align::FILL);
    return label;
}

}  // namespace

WorkspaceQuickPreview::WorkspaceQuickPreview(std::shared_ptr<WorkspaceState> state, bool stars,
                                             std::shared_ptr<SystemOpener> opener)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(std::move(state)), stars_(stars), opener_(std::move(opener))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-quick-preview");
    set_margin_start(28);
    set_margin_end(28);
    set_margin_top(26);
    set_margin_bottom(22);
    set_vexpand(true);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_vexpand(true);
    scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::ALWAYS);
    scroll->set_child(content_);
    append(*scroll);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    actions->set_margin_top(15);
    actions->set_halign(Gtk::Align::START);
    primary_ = Gtk::make_managed<Gtk::Button>();
    primary_->signal_clicked().connect([this] {
        // Opening the reader replaces the search page and this card with it.
        const auto state = state_;
        const auto opener = opener_;
        const auto page = runQuickPreviewPrimary(*state, stars_);
        // A fixed address; one that is not a repository page opens nothing.
        if (page)
            if (auto checked = validatedRepositoryPageURL(*page)) opener->open(*checked);
    });
    actions->append(*primary_);
    secondary_ = Gtk::make_managed<WorkspaceLink>("", std::nullopt, [this] { runQuickPreviewSecondary(*state_); });
    secondary_->set_valign(Gtk::Align::CENTER);
    actions->append(*secondary_);
    append(*actions);
    rebuild();
}

void WorkspaceQuickPreview::rebuild()
{
    const auto document = state_->selectedDocument();
    const auto model = quickPreviewModel(document, stars_);
    primary_->set_label(model.primaryTitle);
    secondary_->setTitle(model.secondaryTitle);

    while (auto* child = content_.get_first_child()) content_.remove(*child);
    media_ = nullptr;
    auto add = [this](Gtk::Widget* widget, int above, int below) {
        widget->set_margin_top(above);
        widget->set_margin_bottom(below);
        content_.append(*widget);
    };
    add(wrappedLabel(model.location, {"workspace-size-12", "workspace-secondary"}), 0, 22);
    add(wrappedLabel(model.title, {"workspace-size-21", "workspace-semibold"}), 0, 10);
    add(wrappedLabel(model.metaLine, {"workspace-size-12", "workspace-secondary"}), 0, 24);
    add(Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL), 0, 0);
    if (model.summaryCaption) {
        add(makePlainLabel(*model.summaryCaption, {"workspace-size-12", "workspace-secondary"}), 18, 0);
        auto* summary = wrappedLabel(model.summary, {"workspace-size-14"});
        summary->set_selectable(true);
        setLineSpacing(*summary, 9, 14);
        add(summary, 12, 22);
        add(Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL), 0, 0);
    }
    if (model.showsPassage) {
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(workspaceIconName("magnifyingglass"));
        label->append(*icon);
        label->append(*makePlainLabel("相关段落", {"workspace-size-12"}));
        label->add_css_class("workspace-accent");
        add(label, 24, 0);
        add(wrappedLabel(model.heading, {"workspace-size-16", "workspace-semibold"}), 14, 0);
        if (model.showsMedia) {
            media_ = Gtk::make_managed<WorkspaceMediaPreview>();
            media_->update(document, std::nullopt, nullptr);
            add(media_, 14, 0);
        }
        auto* excerpt = wrappedLabel(model.excerpt, {"workspace-size-14"});
        excerpt->set_selectable(true);
        excerpt->set_margin_start(16);
        setLineSpacing(*excerpt, 9, 14);
        add(excerpt, 14, 0);
    }
}

}  // namespace sorvane::workspace::ui
