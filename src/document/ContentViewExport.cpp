// The preview pane's print and export commands: each takes what the pane
// shows now to the export dialogs.
#include "document/ContentViewController.h"

#include <gtkmm/window.h>

namespace sorvane::document {
namespace {

// Null while the view has no root, or when its root is not a `Gtk::Window`, so callers check
// before they use it.
Gtk::Window* windowOf(Gtk::Widget& view) { return dynamic_cast<Gtk::Window*>(view.get_root()); }

}  // namespace

// Starts from a copy of `exportFlowOverrides`, but the main loop and defaults are then set from
// the pane's own dependencies, whatever the overrides held.
exporting::ExportFlowDependencies ContentViewController::exportFlow() const
{
    exporting::ExportFlowDependencies flow = exportFlowOverrides;
    flow.mainLoop = dependencies_.mainLoop;
    flow.defaults = dependencies_.standardDefaults;
    return flow;
}

void ContentViewController::printMarkdown()
{
    Gtk::Window* window = windowOf(view());
    // With no window to attach a dialog to, or no export source yet, the command does nothing.
    if (!window || !exportSource_) return;
    exporting::printDocument(webView().webView(), exportSource_->assetBaseURL, *window, exportFlow());
}

void ContentViewController::runExport(std::optional<exporting::DocumentExportFormat> format)
{
    Gtk::Window* window = windowOf(view());
    if (!window || !exportSource_) return;
    exporting::exportDocument(webView().webView(),
                              {exportSource_->markdown, exportSource_->sourceURL, exportSource_->assetBaseURL}, *window,
                              format, exportFlow());
}

// True also when there is no current markdown, since nothing newer can then be on its way.
bool ContentViewController::showsNewestText() const
{
    const auto& markdown = webView_->currentMarkdown();
    return !markdown || webView_->isShowing(*markdown, webView_->currentAssetBase());
}

// Runs `done` before returning if the page is up to date; otherwise `done` is queued behind the
// earlier waiters.
void ContentViewController::whenShowingNewestText(std::function<void()> done)
{
    // A snapshot taken now would be of the page before the newest text.
    if (showsNewestText()) {
        done();
        return;
    }
    waitingForNewestText_.push_back(std::move(done));
}

void ContentViewController::exportMarkdownDocument() { runExport(std::nullopt); }

void ContentViewController::exportMarkdownAsPDF() { runExport(exporting::DocumentExportFormat::pdf); }

}  // namespace sorvane::document
