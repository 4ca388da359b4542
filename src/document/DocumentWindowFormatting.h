#pragma once

#include "document/EditAccessoryContainerView.h"
#include "editor/formatting/FormattingBar.h"

#include <gtkmm/popover.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sorvane::document {

class DocumentWindowController;

/// The document window's formatting bar over the source editor and what its
/// controls do: the window actions win.format-command (a command name) and
/// win.heading-command (a level), shared with the formatting menus; the
/// heading, list, styling and link pickers, each opened in a popover at the
/// pressed button after asking the editor page for the state at its
/// selection; and the page's formatting reports shown on the bar. At most
/// one picker is open: the one asked for last. Main thread.
class DocumentWindowFormatting : public sigc::trackable {
public:
    explicit DocumentWindowFormatting(DocumentWindowController& window);
    ~DocumentWindowFormatting();
    DocumentWindowFormatting(const DocumentWindowFormatting&) = delete;
    DocumentWindowFormatting& operator=(const DocumentWindowFormatting&) = delete;

    // ---- The bar --------------------------------------------------------------

    /// Builds the bar and lays it over the editor; nothing while one is
    /// installed.
    void installFormattingBar();
    /// Closes the open picker and takes the bar away (only the first when no
    /// bar is installed).
    void removeFormattingBar();
    bool hasFormattingBar() const { return bar_ != nullptr; }
    EditAccessoryContainerView* editBar() const { return editBar_.get(); }
    editor::formatting::FormattingBar* formattingBar() const { return bar_; }

    /// What the editor's formatting reports go to: shown on the bar while
    /// the window is editing and a bar is installed, else dropped.
    std::function<void(int heading, const std::set<std::string>& commands)> formattingReportHandler();

    // ---- Commands ---------------------------------------------------------------

    /// Hands `command` to the editor page while the window is editing; nothing
    /// otherwise.
    void runEditorCommand(const std::string& command);

    // ---- Pickers ---------------------------------------------------------------

    /// A second press while the heading picker shows only closes it.
    void showHeadingPopover(Gtk::Button& button);
    void showListPopover(Gtk::Button& button);
    void showStylingPopover(Gtk::Button& button);
    /// Shown only when the page reports a valid selection.
    void showLinkPopover(Gtk::Button& button);

    /// The picker opened last (it may have closed by itself), or null.
    Gtk::Popover* formattingPopover() const { return popover_.get(); }

private:
    enum class PickerKind { heading, list, styling, link };
    void showPopover(PickerKind kind, Gtk::Button& button);
    void presentPopover(PickerKind kind, Gtk::Button& button, const std::string& answer);
    void closeAndClearPopover();
    void disposeRetiredPopovers();

    DocumentWindowController& window_;
    std::unique_ptr<EditAccessoryContainerView> editBar_;
    editor::formatting::FormattingBar* bar_ = nullptr;
    std::shared_ptr<char> barAlive_;
    std::unique_ptr<Gtk::Popover> popover_;
    std::vector<std::unique_ptr<Gtk::Popover>> retired_;
    std::uint64_t popoverSerial_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace sorvane::document
