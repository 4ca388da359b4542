#pragma once

#include <gtkmm/box.h>

namespace sorvane::document {

/// The host of a bar laid over the top of a document window's content (the
/// editor's formatting bar, the find bar): a title-bar coloured band that
/// shows the arrow pointer over its interactive area. With floating glass
/// only its content takes clicks and the pointer; elsewhere they reach the
/// views below. Main thread.
class EditAccessoryContainerView : public Gtk::Box {
public:
    explicit EditAccessoryContainerView(bool usesFloatingGlass = false);

    bool usesFloatingGlass() const { return usesFloatingGlass_; }
    /// The content whose area counts as interactive with floating glass;
    /// not owned, forgotten when it is destroyed.
    void setCursorContentView(Gtk::Widget* content);
    Gtk::Widget* cursorContentView() const { return cursorContentView_; }

    /// The full-screen background: on this desktop the band keeps its title
    /// bar colour in and out of full screen, so this restyles nothing.
    void updateFullscreenBackdrop() {}

protected:
    bool contains_vfunc(double x, double y) const override;

private:
    const bool usesFloatingGlass_;
    Gtk::Widget* cursorContentView_ = nullptr;
    sigc::connection contentGone_;
};

}  // namespace sorvane::document
