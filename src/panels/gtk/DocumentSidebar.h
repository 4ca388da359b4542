#pragma once

#include "panels/gtk/ProjectNavigatorView.h"
#include "panels/gtk/SidebarOutlineView.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>

namespace sorvane::panels {

enum class SidebarMode { outline = 0, files = 1 };

/// The left side of a document window: the outline of the document or the
/// project's files, switched by two linked buttons above them. The mode is
/// kept in the defaults ("Sidebar.Mode"); the file tree is made the first
/// time it is shown.
class DocumentSidebar : public Gtk::Box {
public:
    DocumentSidebar(concurrency::Clock& clock, std::shared_ptr<platform::UserDefaults> defaults);
    ~DocumentSidebar() override;

    std::function<void(SidebarMode)> onModeChanged;
    std::function<void(std::int64_t id, std::int64_t sourceLine)> onSelectHeading;
    std::function<void(const std::filesystem::path&)> onSelectFile;

    SidebarMode mode() const { return mode_; }
    void setMode(SidebarMode mode);

    /// What the window pushes: the document text, its file and the project.
    /// With an outline worker the headings are found on the worker pool and
    /// shown on `loop`'s turn (only the newest text's), unless
    /// `synchronously`; a heading marked meanwhile is marked in them.
    void update(const std::string& markdown, const std::string& fileName,
                const std::optional<std::filesystem::path>& file, bool synchronously = false);
    /// Finds the outline's headings away from the main thread from now on.
    void setOutlineWorker(concurrency::MainLoop* loop) { outlineLoop_ = loop; }
    void setProjectFolder(const std::optional<std::filesystem::path>& folder);
    /// The folder files mode lists: the project folder when it holds the
    /// shown document, else the document's folder; none without either.
    std::optional<std::filesystem::path> pendingFolderURL() const;
    void selectHeading(std::optional<std::int64_t> id);

    /// Where the theme's colours are read; none gives the built-in look.
    void setThemeDefaults(std::shared_ptr<platform::UserDefaults> defaults) { themeDefaults_ = std::move(defaults); }
    /// Colours the marked outline and file rows after a change of theme or
    /// appearance: the theme's link colour for the light or dark look, else
    /// the selection colour.
    void refreshRowColors(bool dark);

    SidebarOutlineView& outline() { return outline_; }
    /// The file tree, made on first use.
    ProjectNavigatorView& navigator();

private:
    void show(SidebarMode mode);

    concurrency::Clock& clock_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::UserDefaults> themeDefaults_;
    SidebarMode mode_ = SidebarMode::outline;
    Gtk::ToggleButton outlineButton_;
    Gtk::ToggleButton filesButton_;
    Gtk::Stack stack_;
    SidebarOutlineView outline_;
    std::unique_ptr<ProjectNavigatorView> navigator_;
    std::optional<std::filesystem::path> projectFolder_;
    std::optional<std::filesystem::path> currentFile_;
    bool switching_ = false;
    concurrency::MainLoop* outlineLoop_ = nullptr;
    std::uint64_t outlineRequest_ = 0;
    bool isOutlinePending_ = false;
    // A heading marked while the outline was on its way.
    std::optional<std::optional<std::int64_t>> headingMarkedMeanwhile_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::panels
