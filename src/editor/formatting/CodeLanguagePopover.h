#pragma once

#include "editor/formatting/core/CodeLanguageOption.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <string>
#include <vector>

namespace sorvane::editor::formatting {

/// The code-block language picker, 220 by 358: a filter field (focused when
/// shown) over the recent, common and all languages, or the matches of the
/// filter. A press on a language, or Return in the filter with a match,
/// calls `select` with the language id. Each row is named by its key
/// ("recent-python"). Main thread.
class CodeLanguagePopover : public Gtk::Box {
public:
    CodeLanguagePopover(std::vector<CodeLanguageOption> recent, std::function<void(const std::string& id)> select);

    Gtk::Entry& filterField() { return filter_; }
    /// The rows shown now, in order, by key.
    std::vector<std::string> shownRowKeys() const;

private:
    void rebuild();

    std::vector<CodeLanguageOption> recent_;
    std::function<void(const std::string&)> select_;
    Gtk::Entry filter_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box* list_ = nullptr;
};

}  // namespace sorvane::editor::formatting
