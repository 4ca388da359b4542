#pragma once

#include "panels/core/PaletteModel.h"
#include "panels/ui/FileSearchPalette.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/application.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::app {

/// The quick-open palette while no document window is open: the recent
/// documents and no project, in a small window of its own over the
/// application's active window. Main thread.
class RecentFilesPalette {
public:
    struct Dependencies {
        Gtk::Application* application = nullptr;
        concurrency::MainLoop* mainLoop = nullptr;
        std::shared_ptr<platform::UserDefaults> defaults;
        /// A chosen file, to open in a document window of its own.
        std::function<void(const std::filesystem::path&)> open;
        /// The palette's "Open Folder…".
        std::function<void()> openFolder;
        /// The palette was dismissed; runs on a later turn, and the owner
        /// may then drop it.
        std::function<void()> dismissed;
    };

    explicit RecentFilesPalette(Dependencies dependencies);
    ~RecentFilesPalette();
    RecentFilesPalette(const RecentFilesPalette&) = delete;
    RecentFilesPalette& operator=(const RecentFilesPalette&) = delete;

    /// Shows the palette with `recentDocuments`.
    void present(const std::vector<std::filesystem::path>& recentDocuments);
    /// Brings the shown palette's window to the front.
    void bringToFront();

    Gtk::Window& window() { return window_; }
    panels::PaletteModel& model() { return *model_; }

private:
    Dependencies dependencies_;
    Gtk::Window window_;
    Gtk::Overlay overlay_;
    std::unique_ptr<panels::PaletteModel> model_;
    std::unique_ptr<panels::FileSearchPalette> palette_;
    std::shared_ptr<RecentFilesPalette*> self_;
};

}  // namespace sorvane::app
