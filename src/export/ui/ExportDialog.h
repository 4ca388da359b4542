#pragma once

#include "export/core/ExportDialogRules.h"
#include "export/core/FileExportSource.h"
#include "export/ui/ExportDestinationChooser.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::exporting {

class DocumentExportSession;

/// The export dialog of a document window: a modal window with "Format:"
/// (the four formats), Cancel and Save. Save asks where to write and writes
/// the chosen format through the session (PDF, PNG, EPUB) or the source
/// (HTML); a successful write ends the dialog, a failed one is shown over it
/// and leaves it open. The dialog keeps itself alive until it ends; ending
/// closes its export session. Main thread.
class ExportDialog : public std::enable_shared_from_this<ExportDialog> {
public:
    struct Dependencies {
        /// The open session the document's pages come from; closed when the
        /// dialog ends.
        std::shared_ptr<DocumentExportSession> session;
        /// The document as it was when the dialog opened, with its writers.
        FileExportSource source;
        /// The format a command asked for; none starts with the last one
        /// the user picked.
        std::optional<DocumentExportFormat> preselected;
        /// Where the last picked format is remembered.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// The document window's title, for the proposed file name.
        std::string windowTitle;
        /// The file chooser; the desktop's own when empty.
        ChooseExportDestination chooseDestination;
    };

    /// Shows the dialog over `parent`; `ended` runs once when it ends.
    static std::shared_ptr<ExportDialog> present(Gtk::Window& parent, Dependencies dependencies,
                                                 std::function<void()> ended = {});

    ~ExportDialog();
    ExportDialog(const ExportDialog&) = delete;
    ExportDialog& operator=(const ExportDialog&) = delete;

    /// Ends the dialog as Cancel does; harmless once it has ended.
    void close();
    bool hasEnded() const { return ended_; }

    DocumentExportFormat selectedFormat() const { return state_.selectedFormat(); }
    /// What the format drop-down does when the user picks `format`.
    void selectFormat(DocumentExportFormat format);

    Gtk::Window& window() { return window_; }
    Gtk::DropDown& formatPicker() { return *formatPicker_; }
    Gtk::Button& saveButton() { return *saveButton_; }
    /// The alert of the last failed write while it shows; for tests.
    Gtk::Window* alert() const { return alert_; }

private:
    ExportDialog(Gtk::Window& parent, Dependencies dependencies, std::function<void()> ended);
    void build();
    void save();
    void write(DocumentExportFormat format, const std::filesystem::path& destination);
    void finishSaving(std::optional<ExportError> error);
    void showError(const ExportError& error);
    void updateSaveButton();

    Dependencies dependencies_;
    std::function<void()> ended_callback_;
    ExportDialogState state_;
    Gtk::Window window_;
    Gtk::Window* parent_ = nullptr;
    Gtk::DropDown* formatPicker_ = nullptr;
    Gtk::Button* saveButton_ = nullptr;
    Gtk::Window* alert_ = nullptr;
    bool ended_ = false;
    bool updatingPicker_ = false;
    /// Held while the dialog is open.
    std::shared_ptr<ExportDialog> self_;
};

}  // namespace sorvane::exporting
