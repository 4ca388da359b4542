/*
 * Carries an export or print request from a document window to its dialog. makeSession clones the
 * preview into a session, the session prepares the page the dialog needs, and the dialog is
 * presented once that page is there, each stage running in the callback of the one before. A
 * failure at either stage goes to presentExportError and no dialog appears. The window travels
 * through the callbacks as a HeldWindow and the session as a shared pointer, because the entry
 * functions can return before those callbacks run.
 */
#include "export/ui/DocumentExportFlows.h"

#include "export/core/PrintSizeRules.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportDialog.h"
#include "export/ui/ExportErrorAlert.h"
#include "export/ui/PrintDialog.h"
#include "export/ui/SharedPrintSetup.h"
#include "preview/assets/MarkdownAssetScheme.h"
#include "preview/core/AssetURLs.h"

#include <gtkmm/window.h>

#include <gtk/gtk.h>

namespace sorvane::exporting {
namespace {

using MadeSession = std::variant<std::shared_ptr<DocumentExportSession>, ExportError>;

/// The document window, held while a session is made: its C++ side may be
/// gone by then, so it is wrapped again when used.
using HeldWindow = std::shared_ptr<GtkWindow>;

// Takes one GObject reference, which the deleter gives back when the last copy of the shared
// pointer goes. Copying the HeldWindow into further callbacks therefore adds no GObject
// references.
HeldWindow hold(Gtk::Window& window)
{
    return HeldWindow(GTK_WINDOW(g_object_ref(window.gobj())), [](GtkWindow* raw) { g_object_unref(raw); });
}

// The reference taken in hold() keeps the GtkWindow object in memory even if the user has closed
// the window meanwhile, so there is an object to wrap.
Gtk::Window& windowOf(const HeldWindow& held) { return *Glib::wrap(held.get()); }

/// Each session serves the document's own folder through an md-asset state
/// of its own; nothing is shared with the preview.
void makeSession(WebKitWebView* preview, const std::optional<std::filesystem::path>& assetFolder, Gtk::Window& window,
                 concurrency::MainLoop* mainLoop, std::function<void(std::shared_ptr<DocumentExportSession>)> made)
{
    // Collected before the session exists: the preview must first answer its clone script, and the
    // session takes these over after that.
    DocumentExportSession::Dependencies dependencies;
    dependencies.mainLoop = mainLoop;
    dependencies.documentWindow = window.gobj();
    // The session calls this for each page it starts, so the PDF and the PNG page get separate
    // scheme objects. The folder is captured by value because those calls come after makeSession
    // has returned. Without a folder the scheme is left with no base URL.
    dependencies.makeAssetScheme = [assetFolder] {
        auto scheme = std::make_shared<preview::MarkdownAssetScheme>();
        if (assetFolder) scheme->setBaseURL(preview::assetBaseURLString(*assetFolder));
        return scheme;
    };
    DocumentExportSession::make(preview, std::move(dependencies),
                                [held = hold(window), made = std::move(made)](MadeSession result) {
                                    // Errors end here, so `made` runs with a real session and its
                                    // callers need no error branch of their own for this stage.
                                    if (auto* error = std::get_if<ExportError>(&result)) {
                                        presentExportError(windowOf(held), *error);
                                        return;
                                    }
                                    made(std::get<std::shared_ptr<DocumentExportSession>>(result));
                                });
}

std::string titleOf(Gtk::Window& window)
{
    // GTK answers null for a window that has no title, and a std::string must not be built from
    // null.
    const char* title = gtk_window_get_title(window.gobj());
    return title ? title : "";
}

}  // namespace

void exportDocument(WebKitWebView* preview, ExportedDocument document, Gtk::Window& window,
                    std::optional<DocumentExportFormat> format, ExportFlowDependencies dependencies)
{
    // Copied before the call below: its lambda moves the whole document away, and C++ does not fix
    // whether that happens before or after the other arguments are read.
    auto assetFolder = document.assetFolder;
    // Reading mainLoop beside the move of `dependencies` is fine in either order, since moving a
    // plain pointer member leaves its value in place.
    makeSession(preview, assetFolder, window, dependencies.mainLoop,
                [document = std::move(document), held = hold(window), format,
                 dependencies = std::move(dependencies)](std::shared_ptr<DocumentExportSession> session) mutable {
                    // The callback holds the session strongly, and nothing else here does yet:
                    // without that the session would be destroyed while its page is still loading.
                    // The page drops its callbacks once it settles, which ends the circle of
                    // session, page and callback.
                    session->page(DocumentExportSession::Format::pdf, [session, held,
                                                                       document = std::move(document), format,
                                                                       dependencies = std::move(dependencies)](
                                                                          std::variant<WebKitWebView*, ExportError>
                                                                              page) mutable {
                        // The session is closed before the alert is shown, so its hidden window
                        // and pages are gone by then.
                        if (auto* error = std::get_if<ExportError>(&page)) {
                            session->close();
                            presentExportError(windowOf(held), *error);
                            return;
                        }
                        // Read once, when the page is ready, so the EPUB title and the dialog get
                        // the same text even if the window is renamed later.
                        const std::string windowTitle = titleOf(windowOf(held));
                        FileExportSource source;
                        source.markdown = document.markdown;
                        source.sourceURL = document.sourceURL;
                        if (document.assetFolder) source.assetBaseURL = folderFileURL(*document.assetFolder);
                        // The writers kept in the source hold the session weakly, so a copy of the
                        // source does not keep the session's web views alive by itself.
                        std::weak_ptr<DocumentExportSession> weakSession = session;
                        source.writePNG = [weakSession](const std::filesystem::path& destination,
                                                        ExportCompletion done) {
                            auto session = weakSession.lock();
                            // A session that is gone counts as a cancellation: the empty message
                            // comes with the cancelled flag set, the same flag the session sets
                            // for a cancelled script.
                            if (!session) return done(ExportError{"", true});
                            session->writePNG(destination, std::move(done));
                        };
                        // Markdown and title are copied into the writer, as it may run long after
                        // this callback and its document are gone.
                        source.writeEPUB = [weakSession, markdown = document.markdown,
                                            title = exportTitle(document.sourceURL, windowTitle)](
                                               const std::filesystem::path& destination, ExportCompletion done) {
                            auto session = weakSession.lock();
                            if (!session) return done(ExportError{"", true});
                            session->writeEPUB(destination, markdown, title, std::move(done));
                        };
                        ExportDialog::Dependencies dialogDependencies;
                        // Hands the session on to the dialog. The reference held by this callback
                        // goes away with the callback.
                        dialogDependencies.session = session;
                        dialogDependencies.source = std::move(source);
                        dialogDependencies.preselected = format;
                        dialogDependencies.defaults = dependencies.defaults;
                        dialogDependencies.windowTitle = windowTitle;
                        dialogDependencies.chooseDestination = dependencies.chooseDestination;
                        auto dialog = ExportDialog::present(windowOf(held), std::move(dialogDependencies));
                        if (dependencies.exportDialogShown) dependencies.exportDialogShown(dialog);
                    });
                });
}

void printDocument(WebKitWebView* preview, std::optional<std::filesystem::path> assetFolder, Gtk::Window& window,
                   ExportFlowDependencies dependencies)
{
    makeSession(preview, assetFolder, window, dependencies.mainLoop,
                [held = hold(window), dependencies = std::move(dependencies)](
                    std::shared_ptr<DocumentExportSession> session) mutable {
                    // The size is read from the defaults after the session is made, so the layout
                    // follows the value stored at that moment.
                    const int pointSize = storedPrintBodyPointSize(dependencies.defaults.get());
                    // GTK's paper width includes the margins and follows the orientation: A4 gives
                    // about 595 points upright and about 842 in landscape.
                    const PaperLayout layout = PaperLayout::make(
                        gtk_page_setup_get_paper_width(sharedPageSetup(), GTK_UNIT_POINTS), 1, pointSize);
                    session->preparePaper(layout, [session, held, dependencies = std::move(dependencies)](
                                                      std::variant<WebKitWebView*, ExportError> page) {
                        // Also reached when the layout itself is refused, since preparePaper
                        // checks it before it touches a page.
                        if (auto* error = std::get_if<ExportError>(&page)) {
                            session->close();
                            presentExportError(windowOf(held), *error);
                            return;
                        }
                        auto dialog = PrintDialog::present(windowOf(held), session, dependencies.defaults);
                        if (dependencies.printDialogShown) dependencies.printDialogShown(dialog);
                    });
                });
}

}  // namespace sorvane::exporting
