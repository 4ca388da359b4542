/*
 * Ties an edit session to the window it runs in. The session reaches the window through the two
 * port interfaces implemented here, while the window's own code reaches the session, the toggle,
 * the title widget and the formatting object through plain accessors. Formatting bar requests go
 * straight on to DocumentWindowFormatting, so that object has to exist before the session asks for
 * a bar. Members are destroyed in reverse order of declaration, which lets the session go before
 * the disk access and the worker declared above it.
 */
#pragma once

#include "document/DocumentWindowFormatting.h"
#include "editor/core/EditSession.h"
#include "editor/core/EditSessionFileDisk.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <memory>

namespace sorvane::document {

class DocumentWindowController;
class DocumentWindowImages;

/// The edit session of a document window with the window's side of it: the
/// session's window and prompt ports, the Edit toggle, the title widget with
/// its subtitle, and the Save action (win.save, Ctrl+S). Main thread.
class DocumentWindowEditing final : public editor::EditSessionWindowPort, public editor::EditSessionPromptPort {
public:
    explicit DocumentWindowEditing(DocumentWindowController& window);
    // Defined out of line because images_ is a unique_ptr to a class that is only forward declared
    // here; deleting it needs the full type.
    ~DocumentWindowEditing() override;

    editor::EditSession& session() { return *session_; }
    Gtk::ToggleButton& editButton() { return editButton_; }
    Gtk::Widget& titleWidget() { return titleBox_; }
    const Gtk::Label& subtitleLabel() const { return subtitle_; }
    /// The Save command: a commit when there is something to save, else the bell.
    void save();
    /// The formatting bar with its commands and pickers.
    DocumentWindowFormatting& formatting() { return *formatting_; }

    // ---- EditSessionWindowPort ------------------------------------------

    bool hasSplitView() override { return true; }
    bool isEditing() override;
    editor::EditSessionEditorPort* activeEditor() override;
    // Returns a reference where activeEditor() returns a pointer: an editor must exist by the time
    // this returns, while activeEditor() can report that there is none.
    editor::EditSessionEditorPort& enterEditMode(const std::string& markdown,
                                                 const std::optional<std::filesystem::path>& folder,
                                                 bool autofocus) override;
    void exitEditMode(bool renderWanted, editor::EditorExitSteps steps) override;
    void installEditorCallbacks(editor::EditSessionEditorPort& editor, editor::EditorCallbacks callbacks) override;
    void detachEditorCallbacks() override;
    void render(const std::string& markdown, const std::optional<std::filesystem::path>& file) override;
    // Also called by the export commands while the window is editing, so that print and export
    // work from the typed text.
    void showInPreview(const std::string& markdown, const std::optional<std::filesystem::path>& file) override;
    void setSubtitle(const std::string& subtitle) override;
    void setEditButton(const editor::EditButtonState& state) override;
    // These three keep no state of their own; whether a bar exists is decided by
    // DocumentWindowFormatting alone.
    void installFormattingBar() override { formatting_->installFormattingBar(); }
    void removeFormattingBar() override { formatting_->removeFormattingBar(); }
    bool hasFormattingBar() override { return formatting_->hasFormattingBar(); }
    editor::LivePanels livePanels() override;
    /// Shows the live refresh's document metadata in the inspector.
    void refreshLiveMetadata(const editor::LiveMetadata& live, const std::optional<std::filesystem::path>&) override;
    void storeInDocument(const std::string& markdown, const std::optional<std::filesystem::path>& file) override;
    void followRenamedFile(const std::filesystem::path& file) override;
    void setTitle(const std::string& title) override;
    void updateDocumentURL(const std::filesystem::path& file, const std::string& markdown) override;
    void updateOpenItems() override;
    void startFileWatcher(const std::filesystem::path& file) override;
    void addRecentDocument(const std::filesystem::path& file) override;

    // ---- EditSessionPromptPort --------------------------------------------

    void presentAlert(editor::EditSessionAlert alert, std::function<void(std::size_t)> answer) override;
    void presentSavePanel(editor::EditSessionSavePanel panel,
                          std::function<void(std::optional<std::filesystem::path>)> answer) override;
    void beep() override;

private:
    DocumentWindowController& window_;
    editor::EditSessionFileDisk disk_;
    std::unique_ptr<editor::LiveRefreshWorker> worker_;
    std::unique_ptr<editor::EditSession> session_;
    std::unique_ptr<DocumentWindowFormatting> formatting_;
    // Declared after session_ because DocumentWindowImages is built with a reference to an edit
    // session: in reverse order it goes first.
    std::unique_ptr<DocumentWindowImages> images_;
    Gtk::ToggleButton editButton_;
    Gtk::Box titleBox_{Gtk::Orientation::VERTICAL};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    // Declared last and so destroyed first: a weak_ptr taken from it has expired before the
    // widgets, the session and the formatting object go.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace sorvane::document
