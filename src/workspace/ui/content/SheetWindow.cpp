/*
 * Builds a fixed-width modal window whose keys run the caller's cancel and confirm callbacks. Two
 * shortcut controllers share the work: one in the capture phase sees keys before the focused
 * widget does, the other sees what that widget left unhandled. The window is returned without
 * being shown, and hiding it again is up to the callbacks.
 */
#include "workspace/ui/content/SheetWindow.h"

#include "workspace/ui/style/SheetReturnKey.h"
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
            // Returning true, before GTK's own handler runs, leaves the window open until cancel
            // hides it.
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
    // Return on a focused button presses that button, and in a multi-line
    // editor makes a new line, as everywhere. A Return that the focused
    // control leaves alone (a switch) comes back up to the window.
    Gtk::Window* self = window.get();
    // Its default bubble phase comes after the focused widget has had its chance at the key.
    auto unclaimed = Gtk::ShortcutController::create();
    auto addReturn = [&](Gtk::ShortcutController& controller, std::function<bool()> confirms) {
        for (const char* trigger : {"Return", "KP_Enter"}) {
            controller.add_shortcut(Gtk::Shortcut::create(
                Gtk::ShortcutTrigger::parse_string(trigger),
                Gtk::CallbackAction::create([confirms, confirm](Gtk::Widget&, const Glib::VariantBase&) {
                    // False passes the key on, so the focused button or editor still receives it.
                    if (!confirms()) return false;
                    confirm();
                    return true;
                })));
        }
    };
    if (confirm) {
        addReturn(*shortcuts, [self] { return returnConfirmsSheet(*self); });
        // A Return that gets this far confirms, unless the focus is in a multi-line editor.
        addReturn(*unclaimed, [self] { return !dynamic_cast<Gtk::TextView*>(self->get_focus()); });
    }
    window->add_controller(shortcuts);
    window->add_controller(unclaimed);
    return window;
}

}  // namespace sorvane::workspace::ui
