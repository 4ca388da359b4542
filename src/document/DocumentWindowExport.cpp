// The window's print and export commands, as actions the menus, keys and
// toolbar reach: "win.print-markdown", "win.export-markdown-document" and
// "win.export-markdown-as-pdf".
#include "document/DocumentWindowController.h"

#include <giomm/simpleaction.h>

namespace sorvane::document {

void DocumentWindowController::installExportActions()
{
    struct Command {
        const char* name;
        void (ContentViewController::*run)();
    };
    static constexpr Command kCommands[] = {
        {"print-markdown", &ContentViewController::printMarkdown},
        {"export-markdown-document", &ContentViewController::exportMarkdownDocument},
        {"export-markdown-as-pdf", &ContentViewController::exportMarkdownAsPDF},
    };
    for (const Command& command : kCommands) {
        auto action = Gio::SimpleAction::create(command.name);
        std::weak_ptr<DocumentWindowController*> weak = self_;
        action->signal_activate().connect([weak, run = command.run](const Glib::VariantBase&) {
            if (auto self = weak.lock()) ((*self)->previewViewController().*run)();
        });
        window_.add_action(action);
    }
    if (auto* application = dependencies_.application)
        application->set_accels_for_action("win.print-markdown", {"<Control>p"});
}

}  // namespace sorvane::document
