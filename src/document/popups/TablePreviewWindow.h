#pragma once

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "preview/webview/MarkdownWebView.h"

#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::document::popups {

/// The window that shows one Markdown table expanded on its own, rendered by
/// the document preview with a style that drops the document margins and
/// the table's action buttons. One window serves every request while it is
/// open; once closed, the next request builds a new one. Escape (without
/// Shift, Control, Alt, Super, Hyper or Meta) closes it; its size is kept
/// under the "TablePreviewWindow" autosave name. Main thread only.
class TablePreviewWindow {
public:
    struct Dependencies {
        /// The main thread's loop for the preview; the default main context's
        /// when null. Must outlive this object.
        concurrency::MainLoop* mainLoop = nullptr;
        /// Where the window size and the preview's settings are kept; the
        /// process's standard defaults when null.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// Page libraries' folder for the preview; the installed one when
        /// empty.
        std::filesystem::path vendorFolder;
    };

    TablePreviewWindow();
    explicit TablePreviewWindow(Dependencies dependencies);
    ~TablePreviewWindow();
    TablePreviewWindow(const TablePreviewWindow&) = delete;
    TablePreviewWindow& operator=(const TablePreviewWindow&) = delete;

    /// The application's one table window service, made on first use.
    static TablePreviewWindow& shared();

    /// Shows `markdown` (one table) titled `title` ("Table" when empty),
    /// resolving relative links and images against `baseFolder`. A new
    /// window takes the monitor of `parent` (may be null). An empty
    /// `markdown` does nothing, even to an open window.
    void show(const std::string& markdown, const std::optional<std::string>& title,
              const std::optional<std::filesystem::path>& baseFolder, Gtk::Window* parent);

    // ---- State, for hosts and tests -------------------------------------

    /// The open window and its preview; null while closed.
    Gtk::Window* window() const { return window_.get(); }
    preview::MarkdownWebView* preview() const { return preview_.get(); }

    /// Called when closing the window empties a page that was ready.
    std::function<void()> didEmptyPage;

private:
    void buildWindow(Gtk::Window* parent);
    void windowWillClose();

    Dependencies dependencies_;
    std::unique_ptr<concurrency::GLibMainLoop> ownLoop_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<preview::MarkdownWebView> preview_;
    std::shared_ptr<TablePreviewWindow*> self_;
};

}  // namespace sorvane::document::popups
