#pragma once

#include "workspace/ui/style/WorkspaceGroup.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

// The building blocks the settings panes and the onboarding screens share:
// the workspace's title block, group of rows (WorkspaceGroup), link and
// note, and labels with the text classes of installWorkspacePaneStyle.
// Every function makes a managed widget. Main thread.

/// Installs the text classes of these parts on the default display, once.
void installWorkspacePaneStyle();

/// A pane's title (24 px semibold) over its subtitle, followed by 24 px of space.
Gtk::Widget* makePaneTitle(std::string_view title, std::string_view subtitle);

/// A flat button styled as a link in the accent colour, running `action`
/// when clicked.
Gtk::Button* makeWorkspaceLink(std::string_view title, std::function<void()> action);

/// An 11 px secondary note filling the width, left aligned.
Gtk::Widget* makeDemoNote(std::string_view text);

/// A label with the given style classes, left aligned and wrapping.
Gtk::Widget* makeStyledLabel(std::string_view text, std::initializer_list<const char*> classes);

}  // namespace sorvane::workspace::ui
