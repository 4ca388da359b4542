#pragma once

#include "app/launch/MarkdownDocumentController.h"
#include "app/launch/WorkspaceApplication.h"
#include "app/ui/FileChooserOpenPanel.h"

#include <functional>

namespace sorvane::app {

/// Stands in for the workspace window until it exists: starting it shows the
/// Open dialog for a Markdown file or folder, which the document controller
/// opens. When the dialog is cancelled and no document window is open,
/// `nothingOpen` runs (the application then has no window left). Main thread.
class OpenDialogWorkspace final : public WorkspaceApplication {
public:
    OpenDialogWorkspace(MarkdownDocumentController& documents,
                        std::function<void(const std::filesystem::path&, const MarkdownDocumentError&)> presentError,
                        std::function<void()> nothingOpen);

    /// Shows the dialog unless it is showing or a document window is open.
    void start() override;
    /// Shows the dialog again once started, under the same rule.
    void showMainWindow() override;
    void showSettings() override {}

private:
    MarkdownDocumentController& documents_;
    std::function<void(const std::filesystem::path&, const MarkdownDocumentError&)> presentError_;
    std::function<void()> nothingOpen_;
    FileChooserOpenPanel panel_;
    bool started_ = false;
};

}  // namespace sorvane::app
