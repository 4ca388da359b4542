/*
 * Assembles the detail column and hands it factories for the welcome view, the guide, the project
 * support strip and the reader's web view dependencies. The factories can run long after this
 * function has returned, so what each one captures decides what must still be alive by then.
 */
#include "workspace/ui/window/DetailColumnSlot.h"

#include "document/popups/PreviewPopups.h"
#include "preview/webview/MarkdownPageRenderer.h"
#include "workspace/ui/content/WorkspaceDetailColumn.h"
#include "workspace/ui/window/WorkspaceProjectSupportView.h"
#include "workspace/ui/onboarding/OnboardingViews.h"

namespace sorvane::workspace {

Gtk::Widget* makeWorkspaceDetailColumn(const std::shared_ptr<WorkspaceState>& state, Gtk::Window& sheetParent)
{
    ui::DetailColumnFactories factories;
    // Weak, so that the factories stored in the column don't keep the state alive; one that runs
    // after the state is gone returns null instead of a widget.
    std::weak_ptr<WorkspaceState> weak = state;
    factories.makeWelcome = [weak]() -> Gtk::Widget* {
        auto strong = weak.lock();
        return strong ? ui::makeWelcomeView(*strong) : nullptr;
    };
    factories.makeGuide = [weak]() -> Gtk::Widget* {
        auto strong = weak.lock();
        return strong ? ui::makeGuideView(*strong) : nullptr;
    };
    // Holds a reference to the window, which must therefore outlive the use of this factory.
    factories.sheetParent = [&sheetParent] { return &sheetParent; };
    factories.makeProjectSupport = [weak]() -> Gtk::Widget* {
        auto strong = weak.lock();
        return strong ? Gtk::make_managed<WorkspaceProjectSupportView>(strong) : nullptr;
    };
    // Taken from the state once as a plain pointer, so the reader factory needs no lock on the
    // state.
    auto* main = &state->mainLoop();
    factories.readerDependencies = [main] {
        preview::MarkdownWebView::Dependencies web;
        web.renderer = preview::markdownPageRenderer();
        web.mainLoop = main;
        web.popups = document::popups::PreviewPopups::shared();
        // The note follows at once; a warm-up page would only be in its way.
        web.warmUp = false;
        return web;
    };
    auto* column = Gtk::make_managed<ui::WorkspaceDetailColumn>(state, std::move(factories));
    column->set_name("workspace-detail-column");
    column->set_hexpand(true);
    column->set_vexpand(true);
    return column;
}

}  // namespace sorvane::workspace
