#pragma once

#include <gtkmm/searchentry.h>

#include <functional>
#include <string>

namespace sorvane::panels {

/// The header bar's "Search in Document" field, 320 px wide. Every change
/// of its text is reported at once (the window debounces); Return asks for
/// the next match and Shift+Return for the previous one, and the key goes
/// no further. Main thread.
class DocumentSearchField : public Gtk::SearchEntry {
public:
    static constexpr int kWidth = 320;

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

private:
    sigc::connection changed_;
};

}  // namespace sorvane::panels
