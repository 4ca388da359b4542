#pragma once

#include "settings/core/SettingsPane.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

namespace sorvane::settings::ui {

/// A pane's sidebar icon, 20 x 20: a white symbol on a rounded gradient tile
/// for Reading and Appearance, the themed icon for the others.
class SettingsPaneIcon : public Gtk::Overlay {
public:
    explicit SettingsPaneIcon(SettingsPane pane);

private:
    void drawTile(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    SettingsPane pane_;
    Gtk::DrawingArea tile_;
    Gtk::Image symbol_;
};

}  // namespace sorvane::settings::ui
