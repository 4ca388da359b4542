/*
 * Drives the Open dialog when there is no workspace window. The first start marks the workspace as
 * started, and a later request for the main window goes through the same checks again. The
 * dialog's answer leads to opening a document, reporting an error or telling the owner that
 * nothing is open.
 */
#include "app/ui/OpenDialogWorkspace.h"

namespace sorvane::app {

OpenDialogWorkspace::OpenDialogWorkspace(MarkdownDocumentController& documents,
                                         std::function<void(const std::filesystem::path&, const MarkdownDocumentError&)> presentError,
                                         std::function<void()> nothingOpen)
    : documents_(documents), presentError_(std::move(presentError)), nothingOpen_(std::move(nothingOpen)) {}

void OpenDialogWorkspace::start() {
    started_ = true;
    if (panel_.isRunning() || !documents_.allDocumentWindows().empty()) return;
    documents_.beginOpenPanel(panel_, [this](OpenPanelResponse response, std::vector<std::filesystem::path> urls) {
        if (response == OpenPanelResponse::ok && !urls.empty()) {
            documents_.openDocumentWithContentsOfURL(
                urls.front(), true,
                [this, url = urls.front()](std::shared_ptr<MarkdownDocument>, bool,
                                           std::optional<MarkdownDocumentError> error) {
                    if (error && presentError_) presentError_(url, *error);
                });
        }
        // Windows are counted again because one may have opened while the dialog was up.
        if (response == OpenPanelResponse::cancel && documents_.allDocumentWindows().empty() && nothingOpen_) {
            nothingOpen_();
        }
    });
}

void OpenDialogWorkspace::showMainWindow() {
    if (started_) start();
}

}  // namespace sorvane::app
