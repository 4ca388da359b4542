#include "workspace/ui/settingswindow/WorkspacePaneParts.h"

#include "workspace/ui/style/DisplayStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::ui {

namespace {

// Fills and outlines drawn from currentColor keep these widgets readable in
// the dark variant; the accent is the workspace's own blue.
constexpr const char* kStyle = R"css(
.sv-pane-title { font-size: 24px; font-weight: 600; }
.sv-pane-subtitle { font-size: 14px; }
.sv-secondary { opacity: 0.62; }
.sv-tertiary { opacity: 0.4; }
.sv-group {
  border-radius: 9px;
  background-color: alpha(currentColor, 0.045);
  border: 0.6px solid alpha(currentColor, 0.14);
  padding: 0 20px;
}
.sv-row { min-height: 56px; }
.sv-row-title { font-size: 13px; }
.sv-row-divider { background-color: alpha(currentColor, 0.12); min-height: 1px; }
.sv-body { font-size: 13px; }
.sv-note { font-size: 11px; }
button.sv-link { color: #006be6; font-size: 13px; padding: 5px 0; min-height: 0; background: none; box-shadow: none; }
button.sv-link:hover { text-decoration: underline; }
button.sv-accent { background-color: #006be6; color: white; }
)css";

}  // namespace

void installWorkspacePaneStyle()
{
    static bool installed = false;
    if (!installed) installed = addStyleToDefaultDisplay(kStyle);
}

Gtk::Widget* makeStyledLabel(std::string_view text, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(text));
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Wraps only when the column is narrower than the whole line.
    label->set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
    for (const char* name : classes) label->add_css_class(name);
    return label;
}

Gtk::Widget* makePaneTitle(std::string_view title, std::string_view subtitle)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->set_margin_bottom(24);
    box->set_hexpand(true);
    box->append(*makeStyledLabel(title, {"sv-pane-title"}));
    box->append(*makeStyledLabel(subtitle, {"sv-pane-subtitle", "sv-secondary"}));
    return box;
}

WorkspaceGroup::WorkspaceGroup() : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    add_css_class("sv-group");
}

void WorkspaceGroup::addRow(std::string_view title, Gtk::Widget& content, bool last, int labelWidth)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->add_css_class("sv-row");
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(title));
    label->add_css_class("sv-row-title");
    label->set_xalign(0);
    label->set_size_request(labelWidth, -1);
    label->set_valign(Gtk::Align::CENTER);
    row->append(*label);
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    holder->set_hexpand(true);
    holder->set_valign(Gtk::Align::CENTER);
    holder->append(content);
    row->append(*holder);
    append(*row);
    if (!last) {
        auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
        divider->add_css_class("sv-row-divider");
        append(*divider);
    }
}

Gtk::Button* makeWorkspaceLink(std::string_view title, std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>(std::string(title));
    button->set_has_frame(false);
    button->add_css_class("sv-link");
    button->set_halign(Gtk::Align::START);
    button->set_valign(Gtk::Align::CENTER);
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Widget* makeDemoNote(std::string_view text)
{
    auto* label = makeStyledLabel(text, {"sv-note", "sv-secondary"});
    label->set_hexpand(true);
    return label;
}

}  // namespace sorvane::workspace::ui
