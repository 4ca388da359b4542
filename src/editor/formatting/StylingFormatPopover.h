#pragma once

#include "editor/formatting/CodeLanguagePopover.h"
#include "editor/formatting/FormatChoiceList.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::editor::formatting {

/// The block-style picker: none, blockquote, code, plain text block, code
/// block and table. A press calls `select` with the style id and an empty
/// language, except on "Code Block", which opens (or, pressed again,
/// closes) the code-language picker beside it; the language chosen there
/// is recorded as recent in `defaults` first, then `select` gets "fenced"
/// and the language. Main thread.
class StylingFormatPopover : public FormatChoiceList {
public:
    StylingFormatPopover(const std::string& selectedStyle,
                         std::function<void(const std::string& style, const std::string& language)> select,
                         std::shared_ptr<platform::UserDefaults> defaults);
    ~StylingFormatPopover() override;

    /// Whether the language picker is shown, and the picker itself (null
    /// while it is not).
    bool showsLanguages() const;
    CodeLanguagePopover* languagePicker() const { return languagePicker_; }

private:
    void toggleLanguages(Gtk::Button& row);
    void closeLanguages();
    void disposeRetired();

    std::function<void(const std::string&, const std::string&)> select_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<Gtk::Popover> languages_;
    std::vector<std::unique_ptr<Gtk::Popover>> retired_;
    CodeLanguagePopover* languagePicker_ = nullptr;
};

}  // namespace sorvane::editor::formatting
