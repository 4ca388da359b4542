#pragma once

#include "app/launch/MarkdownDocumentController.h"
#include "document/DocumentWindowController.h"

namespace sorvane::document {

/// Makes a DocumentWindowController for each document the document
/// controller opens, with the document's cached page picture prefetched.
/// Main thread.
class DocumentWindowControllerFactory final : public app::DocumentWindowFactory {
public:
    explicit DocumentWindowControllerFactory(DocumentWindowController::Dependencies dependencies)
        : dependencies_(std::move(dependencies)) {}

    std::shared_ptr<app::DocumentWindow> makeWindowController(
        const std::shared_ptr<app::MarkdownDocument>& document) override;

private:
    DocumentWindowController::Dependencies dependencies_;
};

}  // namespace sorvane::document
