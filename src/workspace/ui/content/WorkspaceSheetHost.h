#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace::ui {

/// The reading sheets of the window, driven by the state: the annotation
/// editor while `annotationDraft` holds a note, the reading notebook while
/// `readingNotebookPresented` is true. Closing a sheet by any means clears
/// its property.
class WorkspaceSheetHost {
public:
    WorkspaceSheetHost(std::shared_ptr<WorkspaceState> state, std::function<Gtk::Window*()> parent);
    ~WorkspaceSheetHost();

    Gtk::Window* annotationEditor() const { return editor_.get(); }
    Gtk::Window* notebook() const { return notebook_.get(); }
    Gtk::TextView* noteEditor() const { return noteView_; }
    Gtk::Button* saveButton() const { return save_; }
    void flush() { repaint_.flush(); }

private:
    void followDraft();
    void openEditor(const ReadingAnnotation& draft);
    void closeEditor();
    void saveEditor();
    void refreshEditorChecks();
    void followNotebook();
    void repaintNotebook();

    std::shared_ptr<WorkspaceState> state_;
    std::function<Gtk::Window*()> parent_;
    std::vector<sigc::connection> connections_;
    // Editor.
    std::unique_ptr<Gtk::Window> editor_;
    std::optional<ReadingAnnotation> draft_;
    std::string root_;
    bool saveFailed_ = false;
    Gtk::TextView* noteView_ = nullptr;
    Gtk::Label* limit_ = nullptr;
    Gtk::Label* failure_ = nullptr;
    Gtk::Button* save_ = nullptr;
    // Notebook.
    std::unique_ptr<Gtk::Window> notebook_;
    IdleRepaint repaint_{[this] { repaintNotebook(); }};
};

}  // namespace sorvane::workspace::ui
