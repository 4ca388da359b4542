// The window's print and export commands, as actions the menus, keys and
// toolbar reach: "win.print-markdown", "win.export-markdown-document" and
// "win.export-markdown-as-pdf".
#include "document/DocumentWindowController.h"

#include "document/DocumentWindowEditing.h"
#include "editor/EditorViewController.h"

#include <giomm/simpleaction.h>

namespace sorvane::document {

// Replies with the text as it stands now. Outside edit mode, or with no editor made yet, the reply
// runs before this method returns; otherwise it runs when the editor answers, so callers must cope
// with both.
void DocumentWindowController::fetchCurrentMarkdown(std::function<void(std::optional<std::string>)> reply)
{
    auto* editor = isEditing() ? split_->cachedEditorViewController() : nullptr;
    if (!editor) {
        reply(currentMarkdown_);
        return;
    }
    // The editor's answer can come after the window is gone, so the callback holds a weak handle
    // instead of `this`. In that case the reply is dropped, not called with an empty value.
    std::weak_ptr<DocumentWindowController*> weak = self_;
    editor->getMarkdown([weak, reply = std::move(reply)](std::optional<std::string> markdown) {
        auto self = weak.lock();
        if (!self || !*self) return;
        // An editor that gives no text falls back to the window's last known text.
        reply(markdown ? std::move(markdown) : (*self)->currentMarkdown_);
    });
}

// Runs the command at once when the window isn't editing. Otherwise there are three steps: fetch
// the editor's text, put it in the preview, then let the preview run the command once it shows its
// newest text.
void DocumentWindowController::whenPreviewShowsCurrentText(std::function<void()> command)
{
    if (!isEditing()) {
        command();
        return;
    }
    std::weak_ptr<DocumentWindowController*> weak = self_;
    fetchCurrentMarkdown([weak, command = std::move(command)](std::optional<std::string> markdown) mutable {
        auto self = weak.lock();
        if (!self || !*self) return;
        auto* window = *self;
        // Left meanwhile: the exit renders the editor's text itself.
        if (markdown && window->isEditing()) window->editing_->showInPreview(*markdown, window->currentFileURL_);
        // Reached also when edit mode ended during the fetch, so the command still runs, after the
        // exit's own rendering.
        window->previewViewController().whenShowingNewestText(std::move(command));
    });
}

void DocumentWindowController::installExportActions()
{
    // Pairs an action name with the preview method it runs, so that one handler serves the whole
    // table; a further command only needs a row.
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
            auto self = weak.lock();
            if (!self) return;
            // Typed and unsaved text is what the user prints and exports:
            // the commands work from what the preview shows.
            (*self)->whenPreviewShowsCurrentText([weak, run] {
                if (auto self = weak.lock()) ((*self)->previewViewController().*run)();
            });
        });
        window_.add_action(action);
    }
    // The action is added under its bare name, but a shortcut needs the "win." prefix that GTK
    // gives to a window's actions. Only printing gets a key here.
    if (auto* application = dependencies_.application)
        application->set_accels_for_action("win.print-markdown", {"<Control>p"});
}

}  // namespace sorvane::document
