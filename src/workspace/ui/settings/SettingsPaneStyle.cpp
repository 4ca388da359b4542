#include "workspace/ui/settings/SettingsPaneStyle.h"

#include "workspace/ui/style/DisplayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::settings_style {

namespace {

constexpr const char* kCss = R"css(
.workspace-pane { padding: 30px 36px; }
.workspace-sheet, .workspace-sheet > viewport { background-color: @theme_base_color; }
.workspace-pane-title { font-size: 24pt; font-weight: 600; }
.workspace-pane-subtitle { font-size: 14pt; opacity: 0.7; }
.workspace-group {
  background-color: alpha(currentColor, 0.04);
  border: 0.6px solid alpha(currentColor, 0.18);
  border-radius: 9px;
  padding: 0 20px;
}
.workspace-row { min-height: 56px; }
.workspace-row-title { font-size: 13pt; }
.workspace-link { color: rgb(0, 107, 230); padding: 5px 0; min-height: 0; }
.workspace-link:hover { text-decoration: underline; }
.workspace-note { font-size: 12pt; opacity: 0.7; }
.workspace-note-13 { font-size: 13pt; opacity: 0.7; }
.workspace-demo-note { font-size: 11pt; opacity: 0.7; }
.workspace-accent { color: rgb(0, 107, 230); }
.workspace-tertiary { opacity: 0.45; }
.size-12 { font-size: 12pt; }
.size-13 { font-size: 13pt; }
.size-14 { font-size: 14pt; }
.size-15-semibold { font-size: 15pt; font-weight: 600; }
.size-14-semibold { font-size: 14pt; font-weight: 600; }
.size-16-semibold { font-size: 16pt; font-weight: 600; }
.size-17-semibold { font-size: 17pt; font-weight: 600; }
.dimmed { opacity: 0.7; }
.workspace-symbol-tile { background-color: @theme_base_color; border-radius: 8px; min-width: 40px; min-height: 40px; }
.workspace-badge { font-size: 11pt; opacity: 0.8; padding: 2px 6px; border-radius: 4px; background-color: alpha(currentColor, 0.12); }
.workspace-task-card {
  background-color: alpha(currentColor, 0.04);
  border: 0.6px solid alpha(currentColor, 0.18);
  border-radius: 9px;
  padding: 24px;
}
.workspace-monospace { font-family: monospace; font-size: 13pt; }
progressbar.workspace-accent-bar progress { background-color: rgb(0, 107, 230); }
)css";

}  // namespace

void installStyle()
{
    static bool installed = false;
    if (!installed) installed = ui::addStyleToDefaultDisplay(kCss);
}

Gtk::Box* paneTitle(const std::string& title, const std::string& subtitle)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->set_margin_bottom(24);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->add_css_class("workspace-pane-title");
    heading->set_xalign(0);
    heading->set_wrap(true);
    auto* sub = Gtk::make_managed<Gtk::Label>(subtitle);
    sub->add_css_class("workspace-pane-subtitle");
    sub->set_xalign(0);
    sub->set_wrap(true);
    box->append(*heading);
    box->append(*sub);
    return box;
}

Gtk::Box* group()
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("workspace-group");
    return box;
}

Gtk::Box* settingRow(Gtk::Box& group, const std::string& title, int labelWidth, bool last)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->add_css_class("workspace-row");
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->add_css_class("workspace-row-title");
    label->set_xalign(0);
    label->set_size_request(labelWidth, -1);
    label->set_valign(Gtk::Align::CENTER);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    content->set_hexpand(true);
    content->set_valign(Gtk::Align::CENTER);
    row->append(*label);
    row->append(*content);
    group.append(*row);
    if (!last) group.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    return content;
}

Gtk::Button* link(const std::string& title)
{
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->set_has_frame(false);
    button->add_css_class("workspace-link");
    button->set_valign(Gtk::Align::CENTER);
    return button;
}

Gtk::Label* note(const std::string& text, int points)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(points >= 13 ? "workspace-note-13" : "workspace-note");
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

Gtk::Label* demoNote(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("workspace-demo-note");
    label->set_xalign(0);
    label->set_wrap(true);
    return label;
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
    box->set_hexpand(true);
    return box;
}

}  // namespace sorvane::workspace::settings_style
