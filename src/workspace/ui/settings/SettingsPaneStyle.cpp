/*
 * Builds the widgets of the settings panes, either from the workspace's own widget classes or from
 * plain GTK widgets carrying CSS classes. The builders for notes and texts only attach class
 * names; the rules behind them apply once installStyle() has added the style sheet to the display.
 * The widgets come back managed and without a parent, except from settingRow(), which places its
 * row itself and hands back the box inside it.
 */
#include "workspace/ui/settings/SettingsPaneStyle.h"

#include "workspace/ui/style/DisplayStyle.h"
#include "workspace/ui/style/WorkspaceDemoNote.h"
#include "workspace/ui/style/WorkspaceGroup.h"
#include "workspace/ui/style/WorkspacePaneTitle.h"
#include "workspace/ui/style/WorkspaceSettingRow.h"
#include "workspace/ui/style/WorkspaceStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::settings_style {

namespace {

// The theme colour and currentColor follow the active theme, while the progress bar keeps its
// fixed rgb value.
constexpr const char* kCss = R"css(
.workspace-pane { padding: 30px 36px; }
.workspace-sheet, .workspace-sheet > viewport { background-color: @theme_base_color; }
.workspace-note { font-size: 12px; opacity: 0.7; }
.workspace-note-13 { font-size: 13px; opacity: 0.7; }
.workspace-tertiary { opacity: 0.45; }
.size-12 { font-size: 12px; }
.size-13 { font-size: 13px; }
.size-14 { font-size: 14px; }
.size-15-semibold { font-size: 15px; font-weight: 600; }
.size-14-semibold { font-size: 14px; font-weight: 600; }
.size-16-semibold { font-size: 16px; font-weight: 600; }
.size-17-semibold { font-size: 17px; font-weight: 600; }
.dimmed { opacity: 0.7; }
.workspace-symbol-tile { background-color: @theme_base_color; border-radius: 8px; min-width: 40px; min-height: 40px; }
.workspace-badge { font-size: 11px; opacity: 0.8; padding: 2px 6px; border-radius: 4px; background-color: alpha(currentColor, 0.12); }
.workspace-task-card {
  background-color: alpha(currentColor, 0.04);
  border: 0.6px solid alpha(currentColor, 0.18);
  border-radius: 9px;
  padding: 24px;
}
.workspace-monospace { font-family: monospace; font-size: 13px; }
progressbar.workspace-accent-bar progress { background-color: rgb(0, 107, 230); }
)css";

}  // namespace

void installStyle()
{
    // The flag takes the result of the add, so a call that yields false is tried again next time,
    // and one success stops further adds.
    static bool installed = false;
    if (!installed) installed = ui::addStyleToDefaultDisplay(kCss);
}

Gtk::Box* paneTitle(const std::string& title, const std::string& subtitle)
{
    return Gtk::make_managed<ui::WorkspacePaneTitle>(title, subtitle);
}

Gtk::Box* group()
{
    return Gtk::make_managed<ui::WorkspaceGroup>();
}

Gtk::Box* settingRow(Gtk::Box& group, const std::string& title, int labelWidth, bool last)
{
    // A WorkspaceGroup places the row through its own addRow(); any other box gets a free-standing
    // row appended.
    if (auto* rows = dynamic_cast<ui::WorkspaceGroup*>(&group)) return &rows->addRow(title, labelWidth, last);
    auto* row = Gtk::make_managed<ui::WorkspaceSettingRow>(title, labelWidth, last);
    group.append(*row);
    return &row->content();
}

Gtk::Button* link(const std::string& title)
{
    // A plain button keeps its label readable and settable; the look is the
    // workspace link's.
    ui::WorkspaceStyle::installForDefaultDisplay();
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->set_has_frame(false);
    // The rules for this class are not in the style sheet above, hence the separate install at the
    // start.
    button->add_css_class("workspace-link");
    button->set_valign(Gtk::Align::CENTER);
    return button;
}

Gtk::Label* note(const std::string& text, int points)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    // Only two sizes exist: 12 gives the 12 px class, and 13 or more gives 13 px, so 16 still
    // shows at 13.
    label->add_css_class(points >= 13 ? "workspace-note-13" : "workspace-note");
    label->set_xalign(0);
    label->set_wrap(true);
    // Breaks inside a word too long for a line, such as a path, so that it cannot force the pane
    // wider.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

Gtk::Label* demoNote(const std::string& text)
{
    return Gtk::make_managed<ui::WorkspaceDemoNote>(text);
}

Gtk::Label* text(const std::string& content, const std::string& cssClass)
{
    auto* label = Gtk::make_managed<Gtk::Label>(content);
    if (!cssClass.empty()) label->add_css_class(cssClass);
    label->set_xalign(0);
    return label;
}

Gtk::Box* spacer()
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    // GTK passes the expand flag up to parents that do not set their own, so the enclosing row
    // grows as well.
    box->set_hexpand(true);
    return box;
}

}  // namespace sorvane::workspace::settings_style
