#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane::editor::formatting {

/// The layout the styling, list and heading pickers share: a 200 pixel wide
/// column with a small header and one flat row per choice, the selected row
/// marked by a check mark (the other rows keep its space) and by the
/// accessible value "Selected". A row is highlighted under the pointer.
/// Main thread.
class FormatChoiceList : public Gtk::Box {
public:
    struct Row {
        std::string title;
        std::optional<std::string> icon;  ///< shown before the title
        bool selected = false;
        int height = 26;
        std::string titleStyle;           ///< a style class of the title, if any
        bool trailingChevron = false;
    };

    explicit FormatChoiceList(const std::string& header);

    /// Adds a row that calls `pressed` (when set) when it is pressed, also
    /// when it is the selected one.
    Gtk::Button& addRow(const Row& row, std::function<void()> pressed);
};

}  // namespace sorvane::editor::formatting
