/*
 * Makes the small widgets that the settings panes are put together from, and installs the text
 * classes they use. Each builder returns a managed widget, so the container it is added to takes
 * over its lifetime. Text is copied out of the string views, which need to be valid only during
 * the call.
 */
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"

#include "workspace/ui/style/DisplayStyle.h"
#include "workspace/ui/style/WorkspaceDemoNote.h"
#include "workspace/ui/style/WorkspacePaneTitle.h"
#include "workspace/ui/style/WorkspaceStyle.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::ui {

namespace {

// Text roles of the panes and onboarding screens; the accent is the
// workspace's own blue.
constexpr const char* kStyle = R"css(
.sv-secondary { opacity: 0.62; }
.sv-tertiary { opacity: 0.4; }
.sv-body { font-size: 13px; }
.sv-note { font-size: 11px; }
button.sv-accent { background-color: #006be6; color: white; }
)css";

}  // namespace

void installWorkspacePaneStyle()
{
    // The flag takes the result of the installation, so a call that returns false is tried again
    // next time, and a successful one is not repeated.
    static bool installed = false;
    if (!installed) installed = addStyleToDefaultDisplay(kStyle);
}

Gtk::Widget* makeStyledLabel(std::string_view text, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(text));
    // xalign places the lines inside the label, halign places the label inside its parent; both
    // are needed for text that starts at the left edge.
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
    return Gtk::make_managed<WorkspacePaneTitle>(std::string(title), std::string(subtitle));
}

// Asks for the workspace style itself, so callers need not install it first. The button keeps
// `action` for its whole life, and whatever it captures by reference must live as long.
Gtk::Button* makeWorkspaceLink(std::string_view title, std::function<void()> action)
{
    WorkspaceStyle::installForDefaultDisplay();
    auto* button = Gtk::make_managed<Gtk::Button>(std::string(title));
    button->set_has_frame(false);
    button->add_css_class("workspace-link");
    button->set_halign(Gtk::Align::START);
    button->set_valign(Gtk::Align::CENTER);
    button->signal_clicked().connect(std::move(action));
    return button;
}

Gtk::Widget* makeDemoNote(std::string_view text)
{
    return Gtk::make_managed<WorkspaceDemoNote>(std::string(text));
}

}  // namespace sorvane::workspace::ui
