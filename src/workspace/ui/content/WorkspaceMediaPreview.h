#pragma once

#include "workspace/state/WorkspaceDocument.h"
#include "workspace/ui/reader/WorkspaceVideoSeekCoordinator.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/spinner.h>
#include <gtkmm/video.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace sorvane::workspace::ui {

/// The 320 px panel that shows an image or a video item instead of the
/// reader: the image decoded on a worker at the panel's size (spinner until
/// then; a placeholder when it cannot be shown), the video in a player that
/// seeks to a given second once, or a placeholder for sample items.
class WorkspaceMediaPreview : public Gtk::Overlay {
public:
    using SeekConsumed = std::function<void()>;
    static constexpr int kHeight = 320;

    WorkspaceMediaPreview();
    ~WorkspaceMediaPreview() override;

    /// Shows `item`; for a video hands `seekTo` to the seek coordinator,
    /// which calls `onSeekConsumed` once the player is there. The same file
    /// keeps its image or player.
    void update(const WorkspaceDocument& item, std::optional<double> seekTo, SeekConsumed onSeekConsumed);
    /// The panel left the screen: a video stops and its player goes, so
    /// the next update of the same file starts it over, paused at its start.
    void leave();

    enum class Showing { nothing, spinner, image, video, placeholder };
    Showing showing() const { return showing_; }
    Gtk::Picture& picture() { return picture_; }
    Gtk::Video& video() { return video_; }
    WorkspaceVideoSeekCoordinator& coordinator() { return *coordinator_; }
    /// Opens the video full screen in a window of its own.
    void showFullScreen();
    Gtk::Window* fullScreenWindow() const { return fullScreen_.get(); }

private:
    struct Load;
    void showPlaceholder(const WorkspaceDocument& item);
    void startImageLoad(const std::filesystem::path& file);
    void setLayer(Gtk::Widget* layer, Showing showing);

    Gtk::Box surface_{Gtk::Orientation::VERTICAL};
    Gtk::Widget* layer_ = nullptr;
    Showing showing_ = Showing::nothing;
    Gtk::Spinner spinner_;
    Gtk::Picture picture_;
    Gtk::Overlay videoBox_;
    Gtk::Video video_;
    Gtk::Box placeholder_{Gtk::Orientation::VERTICAL, 18};
    std::optional<std::filesystem::path> file_;
    WorkspaceMedia kind_ = WorkspaceMedia::document;
    std::shared_ptr<Load> load_;
    std::unique_ptr<WorkspaceVideoSeekCoordinator> coordinator_ = std::make_unique<WorkspaceVideoSeekCoordinator>();
    std::unique_ptr<Gtk::Window> fullScreen_;
};

}  // namespace sorvane::workspace::ui
