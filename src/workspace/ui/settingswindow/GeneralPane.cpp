/*
 * Builds the general pane from two pickers and a switch. The appearance picker starts from the
 * WorkspaceAppearance it is given and applies later selections to it. The summaries switch and the
 * workspace state follow each other in both directions. Start values are set before the handlers
 * are connected, so building the pane changes no setting.
 */
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"
#include "workspace/ui/settingswindow/core/SettingsPaneTexts.h"

#include <gtk/gtk.h>
#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

#include <vector>

namespace sorvane::workspace::ui {

namespace {

// Positions in the picker equal positions in `options`, which lets callers map a selection back to
// their own arrays. `name` serves both as the widget name and as the label read by assistive
// technology.
Gtk::DropDown* makePicker(const std::vector<Glib::ustring>& options, unsigned selected, const char* name)
{
    auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(options));
    picker->set_selected(selected);
    picker->set_name(name);
    picker->set_halign(Gtk::Align::START);
    // The property list is variadic and has to end with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(picker->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    return picker;
}

}  // namespace

Gtk::Widget* makeGeneralPane(WorkspaceState& state, WorkspaceAppearance& appearance)
{
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    pane->set_vexpand(true);
    pane->append(*makePaneTitle("通用", "选择适合自己的阅读外观。"));

    auto* group = Gtk::make_managed<WorkspaceGroup>();

    std::vector<Glib::ustring> appearances;
    // Stays 0, the first entry, if no choice in the list equals the current one.
    unsigned inEffect = 0;
    for (std::size_t i = 0; i < kAllWorkspaceAppearanceChoices.size(); ++i) {
        appearances.emplace_back(std::string(appearanceChoiceLabel(kAllWorkspaceAppearanceChoices[i])));
        if (kAllWorkspaceAppearanceChoices[i] == appearance.choice()) inEffect = static_cast<unsigned>(i);
    }
    // Opens on the appearance in effect; only a change of the picker's value applies.
    auto* appearancePicker = makePicker(appearances, inEffect, "外观");
    appearancePicker->property_selected().signal_changed().connect([appearancePicker, &appearance] {
        const unsigned selected = appearancePicker->get_selected();
        // With nothing selected GTK reports an invalid position, the largest unsigned value; the
        // bound check keeps it from indexing the array.
        if (selected < kAllWorkspaceAppearanceChoices.size()) appearance.apply(kAllWorkspaceAppearanceChoices[selected]);
    });
    group->addRow("外观", *appearancePicker, false);

    std::vector<Glib::ustring> sizes;
    unsigned standard = 0;
    for (std::size_t i = 0; i < kWorkspaceTextSizeOptions.size(); ++i) {
        sizes.emplace_back(std::string(kWorkspaceTextSizeOptions[i]));
        if (kWorkspaceTextSizeOptions[i] == kWorkspaceDefaultTextSize) standard = static_cast<unsigned>(i);
    }
    group->addRow("文字大小", *makePicker(sizes, standard, "文字大小"), false);

    auto* summaries = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    toggle->set_name("显示一句中文概述");
    toggle->set_valign(Gtk::Align::CENTER);
    toggle->set_active(state.summariesVisible.get());
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "显示一句中文概述", -1);
    summaries->append(*toggle);
    summaries->append(*makeStyledLabel("显示一句中文概述", {"sv-body"}));
    // The comparison ends the round trip. When the user switches on, the widget says true and the
    // state false, so the state is set; its change signal then finds both true and does nothing.
    toggle->property_active().signal_changed().connect([toggle, &state] {
        if (toggle->get_active() != state.summariesVisible.get()) state.setSummariesVisible(toggle->get_active());
    });
    // The state can outlive this pane, so the connection is tied to the switch and ends with it.
    state.summariesVisible.changed().connect(sigc::track_object(
        [toggle, &state] {
            if (toggle->get_active() != state.summariesVisible.get()) toggle->set_active(state.summariesVisible.get());
        },
        *toggle));
    group->addRow("文件树概述", *summaries, true);
    pane->append(*group);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_size_request(-1, 28);
    spacer->set_vexpand(true);
    pane->append(*spacer);
    pane->append(*makeDemoNote(kSettingsDemoNote));
    return pane;
}

}  // namespace sorvane::workspace::ui
