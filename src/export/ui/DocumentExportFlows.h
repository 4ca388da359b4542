#pragma once

#include "export/core/DocumentExportFormat.h"
#include "export/ui/ExportDestinationChooser.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace Gtk {
class Window;
}

namespace sorvane::exporting {

class ExportDialog;
class PrintDialog;

struct ExportFlowDependencies {
    /// Its clock limits the pages' preparation; required, must outlive the
    /// dialogs.
    concurrency::MainLoop* mainLoop = nullptr;
    /// The application's own defaults: the last format, the print body size.
    std::shared_ptr<platform::UserDefaults> defaults;
    /// The export file chooser; the desktop's own when empty.
    ChooseExportDestination chooseDestination;
    /// Told of each dialog once it shows; for tests.
    std::function<void(const std::shared_ptr<ExportDialog>&)> exportDialogShown;
    std::function<void(const std::shared_ptr<PrintDialog>&)> printDialogShown;
};

/// The document a dialog exports, as the window shows it.
struct ExportedDocument {
    std::string markdown;
    /// Its file; none for an untitled document.
    std::optional<std::filesystem::path> sourceURL;
    /// The folder its relative links and pictures resolve against.
    std::optional<std::filesystem::path> assetFolder;
};

/// Export: makes an export session of what `preview` shows (its pictures
/// served from the document's folder), prepares the PDF page and shows the
/// export dialog over `window` with `format` preselected (none: the last
/// format picked). A failure before the dialog shows is presented over the
/// window. Main thread; returns at once.
void exportDocument(WebKitWebView* preview, ExportedDocument document, Gtk::Window& window,
                    std::optional<DocumentExportFormat> format, ExportFlowDependencies dependencies);

/// Print: makes an export session, lays the paper page out for the shared
/// paper at the stored body size and shows the print dialog over `window`.
/// A failure before the dialog shows is presented over the window. Main
/// thread; returns at once.
void printDocument(WebKitWebView* preview, std::optional<std::filesystem::path> assetFolder, Gtk::Window& window,
                   ExportFlowDependencies dependencies);

}  // namespace sorvane::exporting
