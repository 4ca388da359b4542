#pragma once

#include "app/core/MarkdownDocument.h"
#include "app/launch/DocumentWindow.h"
#include "app/launch/MarkdownDocumentController.h"

#include <gtkmm/application.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>

namespace sorvane::app {

/// Stands in for the document window until it exists: the document's path
/// and its text, read-only, nothing more. It has no editor, so it never has
/// unsaved changes. Main thread.
class MinimalDocumentWindow final : public DocumentWindow {
public:
    /// `closed` runs on a later turn of the main loop once the user closed it.
    MinimalDocumentWindow(Gtk::Application& application, std::shared_ptr<MarkdownDocument> document,
                          std::function<void(const DocumentWindow*)> closed);
    ~MinimalDocumentWindow() override;

    bool hasUnsavedEditorChanges() const override { return false; }
    bool isEditorCommitInFlight() const override { return false; }
    void confirmUnsavedChanges(std::function<void(bool proceed)> completion) override { completion(true); }
    void openProjectFolder(const std::filesystem::path& folder) override;
    std::optional<std::filesystem::path> projectFolder() const override { return projectFolder_; }
    void enterEditMode(bool) override {}
    void present() override;
    bool isKeyWindow() const override { return window_.is_active(); }

    Gtk::Window& window() { return window_; }

private:
    void showLocation();

    // Gone with this object, so that a late close notice does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<MarkdownDocument> document_;
    std::optional<std::filesystem::path> projectFolder_;
    Gtk::ApplicationWindow window_;
    Gtk::Label location_;
    Gtk::TextView text_;
};

/// Makes MinimalDocumentWindow windows for the document controller.
class MinimalDocumentWindowFactory final : public DocumentWindowFactory {
public:
    MinimalDocumentWindowFactory(Gtk::Application& application, std::function<void(const DocumentWindow*)> closed)
        : application_(application), closed_(std::move(closed)) {}

    std::shared_ptr<DocumentWindow> makeWindowController(const std::shared_ptr<MarkdownDocument>& document) override {
        return std::make_shared<MinimalDocumentWindow>(application_, document, closed_);
    }

private:
    Gtk::Application& application_;
    std::function<void(const DocumentWindow*)> closed_;
};

}  // namespace sorvane::app
