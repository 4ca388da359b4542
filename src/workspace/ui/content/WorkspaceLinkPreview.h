#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"
#include "workspace/ui/content/core/LinkPreviewModel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {

/// The card a link preview popover shows for one library file: its name and
/// path, its summary, the start of its text (or why there is none) and
/// "打开资料", which runs `open`. 360 px wide, as tall as its content; it
/// follows the library, the discovery and the summaries while it is shown.
class WorkspaceLinkPreview : public Gtk::Box {
public:
    static constexpr int kWidth = 360;

    WorkspaceLinkPreview(std::shared_ptr<WorkspaceState> state, std::string fileID, std::function<void()> open);

    void flush() { repaint_.flush(); }
    const LinkPreviewModel& model() const { return model_; }
    Gtk::Button& openButton() { return open_; }

private:
    void repaint();

    std::shared_ptr<WorkspaceState> state_;
    std::string fileID_;
    std::function<void()> action_;
    IdleRepaint repaint_{[this] { repaint(); }};
    LinkPreviewModel model_;
    bool painted_ = false;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Button open_;
};

}  // namespace sorvane::workspace::ui
