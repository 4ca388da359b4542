#pragma once

#include <gtkmm/searchentry.h>

#include <functional>
#include <string>

namespace sorvane::panels {

/// The header bar's "Search in Document" field, 320 px wide where the bar
/// has room and down to 150 px where it has not. Every change
/// of its text is reported at once (the window debounces); Return asks for
/// the next match and Shift+Return for the previous one, and the key goes
/// no further. Main thread.
class DocumentSearchField : public Gtk::SearchEntry {
public:
    static constexpr int kWidth = 320;
    static constexpr int kMinimumWidth = 150;

    DocumentSearchField();

    std::function<void(const std::string& text)> onTextChanged;
    std::function<void(bool shift)> onReturn;

    /// Replaces the text without reporting a change.
    void setTextQuietly(const std::string& text);
    /// Takes the keyboard focus with all text selected.
    void focusAndSelectAll();
    /// Gives up the keyboard focus when it has it.
    void resignFocus();
    bool hasKeyboardFocus() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;

private:
    sigc::connection changed_;
};

}  // namespace sorvane::panels
