#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {

/// A modal sheet window transient for `parent` (none: a plain modal
/// window), `width` wide, its height following the content. Escape runs
/// `cancel`, Return runs `confirm` (when given), also while a one-line text
/// field has the focus, but not while a button has it (Return presses that
/// button); closing the window by its frame runs `cancel`.
std::unique_ptr<Gtk::Window> makeSheetWindow(Gtk::Window* parent, const std::string& title, int width,
                                             std::function<void()> cancel, std::function<void()> confirm);

}  // namespace sorvane::workspace::ui
