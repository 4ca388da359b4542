#pragma once

#include "app/core/MarkdownDocument.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <variant>

namespace sorvane::app {

/// A document read from disk, or why it could not be (see MarkdownDocument::open).
using DocumentReadResult = std::variant<std::unique_ptr<MarkdownDocument>, MarkdownDocumentError>;

/// Where the document controller and the document windows read files: the
/// program reads on worker threads (WorkerDocumentReader), tests may answer
/// at once or by hand. Called on the main thread.
class DocumentReader {
public:
    using Completion = std::function<void(DocumentReadResult)>;

    virtual ~DocumentReader() = default;

    /// Reads `url` as MarkdownDocument::open does and calls `completion`
    /// exactly once on the main thread with the outcome. Whether that happens
    /// inside this call or on a later main-loop turn is the reader's choice;
    /// callers handle both. Completions of several reads may come in any
    /// order.
    virtual void read(std::filesystem::path url, Completion completion) = 0;
};

}  // namespace sorvane::app
