/*
 * Assembles the options for the application's workspace state, supplying the GTK folder picker and
 * the clipboard adapter, and returns the state made from them.
 */
#include "workspace/ui/window/WorkspaceStateSource.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "workspace/state/ApplicationWorkspaceState.h"
#include "workspace/ui/adapters/GdkPasteboard.h"
#include "workspace/ui/adapters/GtkFolderPicker.h"

#include <stdexcept>

namespace sorvane::workspace {

std::shared_ptr<WorkspaceState> makeProgramWorkspaceState(concurrency::MainLoop& main,
                                                          const WorkspaceLaunchOptions& options)
{
    // The factory below takes the concrete GLib loop, while callers hold the general interface.
    // Any other loop is a programming error and throws before anything is created.
    auto* loop = dynamic_cast<concurrency::GLibMainLoop*>(&main);
    if (!loop) throw std::logic_error("the workspace state runs on the GLib main loop");
    ApplicationWorkspaceStateOptions made;
    made.folderPicker = std::make_shared<GtkFolderPicker>();
    // The state is made before the toolkit opens its display; the clipboard
    // is the default display's when something is copied.
    made.pasteboard = std::make_shared<GdkPasteboard>(Glib::RefPtr<Gdk::Display>());
    // Without this option the field keeps its default.
    if (options.modelAcceptance) {
        made.modelAcceptance = ModelAcceptance{options.modelAcceptance->modelsFolder, options.modelAcceptance->downloadBase};
    }
    return createApplicationWorkspaceState(*loop, std::move(made)).state;
}

}  // namespace sorvane::workspace
