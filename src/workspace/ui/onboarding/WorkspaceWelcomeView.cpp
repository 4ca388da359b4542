/*
 * Builds the welcome page from top to bottom: the picture, the titles, the button that opens a
 * folder, a line that depends on the library's phase, a footnote and the link to the sample.
 * Clicks and the keyboard shortcut go to functions of the welcome model with the state held by
 * reference, so the state has to outlive the page. After building, one handler keeps the phase
 * line up to date, and the rest of the page does not change.
 */
#include "workspace/ui/onboarding/OnboardingStyle.h"
#include "workspace/ui/onboarding/OnboardingViews.h"
#include "workspace/ui/onboarding/WelcomeIllustration.h"
#include "workspace/ui/onboarding/core/WelcomeScreenModel.h"
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"

#include <sigc++/adaptors/track_obj.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

namespace sorvane::workspace::ui {

namespace {

Gtk::Label* centredLabel(std::string_view value, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(value));
    // Justification centres wrapped lines against each other, while halign places the label as a
    // whole.
    label->set_justify(Gtk::Justification::CENTER);
    label->set_halign(Gtk::Align::CENTER);
    label->set_wrap(true);
    for (const char* name : classes) label->add_css_class(name);
    return label;
}

// An empty box that takes spare height. The page uses two with the same minimum, above the picture
// and below the footnote; they share the spare height evenly, so the content between them stays
// centred above the bottom row.
Gtk::Box* flexibleSpace(int minimum)
{
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_size_request(-1, minimum);
    space->set_vexpand(true);
    return space;
}

}  // namespace

Gtk::Widget* makeWelcomeView(WorkspaceState& state)
{
    installOnboardingStyle();
    auto* view = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    view->set_name("welcome-view");
    view->add_css_class("sv-onboarding");
    view->set_hexpand(true);
    view->set_vexpand(true);

    view->append(*flexibleSpace(30));
    view->append(*makeWelcomeIllustration());
    auto* title = centredLabel(kWelcomeTitle, {"sv-welcome-title"});
    title->set_margin_top(28);
    view->append(*title);
    auto* subtitle = centredLabel(kWelcomeSubtitle, {"sv-welcome-subtitle", "sv-secondary"});
    subtitle->set_margin_top(14);
    view->append(*subtitle);

    auto* open = Gtk::make_managed<Gtk::Button>(std::string(kWelcomeOpenFolder));
    open->add_css_class("sv-welcome-open");
    open->add_css_class("suggested-action");
    open->set_halign(Gtk::Align::CENTER);
    open->set_margin_top(28);
    open->set_tooltip_text("Ctrl+O");
    open->signal_clicked().connect([&state] { welcomeOpenFolder(state); });
    view->append(*open);

    // Exactly one of the lost-access message and the restore link shows.
    auto* lostAccess = centredLabel("", {"sv-welcome-small", "sv-secondary"});
    lostAccess->set_name("welcome-lost-access");
    lostAccess->set_margin_top(16);
    // Lets the user select the message and copy it.
    lostAccess->set_selectable(true);
    view->append(*lostAccess);
    auto* restore = makeWorkspaceLink(kWelcomeRestoreLink, [&state] { welcomeOpenRestoreSheet(state); });
    restore->set_name("welcome-restore");
    restore->set_halign(Gtk::Align::CENTER);
    restore->set_margin_top(9);
    view->append(*restore);
    // The optional text decides both widgets: with a value the message shows and the link is
    // hidden, without one it is the reverse. The label is emptied too, so no earlier message
    // remains in it.
    const auto showPhase = [lostAccess, restore, &state] {
        const auto text = welcomeLostAccessText(state.libraryPhase.get());
        lostAccess->set_text(text.value_or(""));
        lostAccess->set_visible(text.has_value());
        restore->set_visible(!text.has_value());
    };
    // Both widgets are visible when made, so this first run is needed to hide one of them before
    // any change of phase.
    showPhase();
    // Tracking the page ends the connection when it is destroyed; otherwise a later change of
    // phase would use pointers to widgets that no longer exist.
    state.libraryPhase.changed().connect(sigc::track_object(showPhase, *view));

    auto* footnote = centredLabel(kWelcomeFootnote, {"sv-welcome-small", "sv-secondary"});
    footnote->set_margin_top(24);
    view->append(*footnote);
    view->append(*flexibleSpace(30));

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bottom->set_margin_start(28);
    bottom->set_margin_end(28);
    bottom->set_margin_bottom(14);
    bottom->set_halign(Gtk::Align::CENTER);
    auto* note = Gtk::make_managed<Gtk::Label>(std::string(kWelcomeBottomNote));
    note->add_css_class("sv-note");
    note->add_css_class("sv-secondary");
    // In a narrow window the note is cut short, which leaves room for the sample link beside it.
    note->set_ellipsize(Pango::EllipsizeMode::END);
    bottom->append(*note);
    auto* sample = makeWorkspaceLink(kWelcomeSampleLink, [&state] { welcomeShowSample(state); });
    sample->set_name("welcome-sample");
    bottom->append(*sample);
    view->append(*bottom);

    // Ctrl+O works anywhere in the window while the screen is in it.
    auto shortcuts = Gtk::ShortcutController::create();
    // With local scope the focus would have to be inside this view. Managed scope passes the
    // shortcut to the nearest ancestor that manages shortcuts, here the window.
    shortcuts->set_scope(Gtk::ShortcutScope::MANAGED);
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string("<Control>o"),
        Gtk::CallbackAction::create([&state](Gtk::Widget&, const Glib::VariantBase&) {
            welcomeOpenFolder(state);
            // Returning true reports the key press as handled.
            return true;
        })));
    view->add_controller(shortcuts);
    return view;
}

}  // namespace sorvane::workspace::ui
