#include "workspace/ui/content/SheetWindow.h"

#include "workspace/ui/style/WorkspaceStyle.h"

#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/textview.h>

namespace sorvane::workspace::ui {

std::unique_ptr<Gtk::Window> makeSheetWindow(Gtk::Window* parent, const std::string& title, int width,
                                             std::function<void()> cancel, std::function<void()> confirm)
{
    WorkspaceStyle::installForDefaultDisplay();
    auto window = std::make_unique<Gtk::Window>();
    window->set_title(title);
    window->set_modal(true);
    window->set_resizable(false);
    window->set_default_size(width, -1);
    window->set_size_request(width, -1);
    if (parent) window->set_transient_for(*parent);
    window->set_hide_on_close(true);
    window->signal_close_request().connect(
        [cancel] {
            if (cancel) cancel();
            return true;
        },
        false);
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto add = [&](const char* trigger, std::function<void()> run) {
        if (!run) return;
        shortcuts->add_shortcut(Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create([run](Gtk::Widget&, const Glib::VariantBase&) {
                run();
                return true;
            })));
    };
    add("Escape", cancel);
    // Return in a multi-line editor makes a new line, as everywhere.
    Gtk::Window* self = window.get();
    auto confirmOutsideTextView = [self, confirm]() -> bool {
        if (dynamic_cast<Gtk::TextView*>(self->get_focus())) return false;
        confirm();
        return true;
    };
    for (const char* trigger : {"Return", "KP_Enter"}) {
        if (!confirm) break;
        shortcuts->add_shortcut(Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create([confirmOutsideTextView](Gtk::Widget&, const Glib::VariantBase&) {
                return confirmOutsideTextView();
            })));
    }
    window->add_controller(shortcuts);
    return window;
}

}  // namespace sorvane::workspace::ui
