#pragma once

#include "app/ui/ApplicationSettingsHost.h"
#include "app/ui/WindowListMenu.h"
#include "settings/core/Updater.h"

#include <giomm/simpleaction.h>
#include <gtkmm/application.h>

#include <functional>
#include <memory>
#include <vector>

namespace sorvane::document {
class DocumentWindowController;
}

namespace sorvane::app {

/// The application's commands as actions of the Gtk::Application, each acting
/// on the current document window (or doing nothing without one), and the
/// states any menu bound to them shows as check marks: "app.appearance"
/// ("automatic", "light", "dark"), "app.content-width" ("normal",
/// "fullWidth") and "app.sidebar" ("hidden", "outline", "files"; "" without
/// a document window). The window list section names every document window.
/// Main thread.
class ApplicationCommands {
public:
    using Window = document::DocumentWindowController;

    struct Dependencies {
        Gtk::Application* application = nullptr;
        /// The current document window (key, else first), and all of them.
        std::function<std::shared_ptr<Window>()> currentWindow;
        std::function<std::vector<std::shared_ptr<Window>>()> allWindows;
        ApplicationSettingsHost* settings = nullptr;
        settings::Updater* updater = nullptr;
        std::function<void()> showSettings;
        std::function<void()> openDocument;
        std::function<void()> installCommandLineTool;
        /// Shows the What's New panel, centred on `parent` or, without one,
        /// on the screen.
        std::function<void(Gtk::Window* parent)> showWhatsNewWindow;
        /// The palette of recent files, for Search for Document without a
        /// document window.
        std::function<void()> showRecentFilesPalette;
    };

    explicit ApplicationCommands(Dependencies dependencies);
    ~ApplicationCommands();

    /// Sets the check marks from the stored appearance and content width and
    /// the current window's sidebar.
    void updateAppearanceState();
    void updateContentWidthState();
    void updateSidebarState();

    /// Rebuilds the window list on the next main-loop turn (once for any
    /// number of calls in a turn).
    void windowListChanged();
    WindowListMenu& windowList() { return windowList_; }

private:
    void add(const char* name, std::function<void()> run);
    void addWithParameter(const char* name, const Glib::VariantType& type,
                          std::function<void(const Glib::VariantBase&)> run);
    Glib::RefPtr<Gio::SimpleAction> addStateful(const char* name, const Glib::ustring& state,
                                                std::function<void(const Glib::ustring&)> chosen);
    void rebuildWindowList();
    void checkForUpdates();

    Dependencies dependencies_;
    Glib::RefPtr<Gio::SimpleAction> appearance_;
    Glib::RefPtr<Gio::SimpleAction> contentWidth_;
    Glib::RefPtr<Gio::SimpleAction> sidebar_;
    WindowListMenu windowList_;
    bool windowListRebuildPending_ = false;
    sigc::connection windowAdded_;
    sigc::connection windowRemoved_;
    std::shared_ptr<ApplicationCommands*> self_;
};

}  // namespace sorvane::app
