#pragma once

#include "platform/concurrency/Clock.h"
#include "settings/core/ThemesPopoverState.h"
#include "settings/ui/ThemePresetGallery.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separator.h>

#include <functional>

namespace sorvane::settings::ui {

/// What the document window lends the popover: its zoom commands, its
/// preview's zoom (1 without a preview) and the customiser for the window.
struct ThemesPopoverActions {
    std::function<void()> decreaseTextSize;
    std::function<void()> increaseTextSize;
    std::function<double()> currentZoom;
    std::function<void()> openCustomize;
};

/// The content of the document window's "Themes & Settings" popover, 286 px
/// wide: zoom buttons with a transient dot scale of the zoom steps, the
/// appearance cycle, the preset gallery and "Customize". Re-reads the model
/// each time it is shown. `clock` fires its timers on the main thread.
class ThemesPopoverView : public Gtk::Box {
public:
    ThemesPopoverView(SettingsModel& model, ThemesPopoverActions actions, concurrency::Clock& clock);
    ~ThemesPopoverView() override;

    Gtk::Button& zoomOutButton() { return zoomOut_; }
    Gtk::Button& zoomInButton() { return zoomIn_; }
    Gtk::Button& appearanceButton() { return appearance_; }
    Gtk::Button& customizeButton() { return customize_; }
    ThemePresetGallery& gallery() { return gallery_; }
    const ThemesPopoverState& state() const { return state_; }

private:
    void zoom(const std::function<void()>& command);
    void refreshAppearance();
    void drawScale(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    SettingsModel& model_;
    ThemesPopoverActions actions_;
    ThemesPopoverState state_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label title_;
    Gtk::Separator divider_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box zoomColumn_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button zoomOut_;
    Gtk::Separator capsuleDivider_{Gtk::Orientation::VERTICAL};
    Gtk::Button zoomIn_;
    Gtk::Revealer scaleRevealer_;
    Gtk::DrawingArea scale_;
    Gtk::Button appearance_;
    Gtk::Image appearanceIcon_;
    ThemePresetGallery gallery_;
    Gtk::Button customize_;
    sigc::connection modelConnection_;
    sigc::connection stateConnection_;
};

}  // namespace sorvane::settings::ui
