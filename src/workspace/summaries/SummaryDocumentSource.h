#pragma once

#include "workspace/summaries/SummaryDocument.h"
#include "workspace/summaries/SummaryResult.h"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace sorvane::workspace {

/// Where the summary service gets document text and side-file summaries, so
/// tests and other stores can supply text without a file system. Usable
/// from any thread; both operations resume on the caller's executor.
class SummaryDocumentSource {
public:
    virtual ~SummaryDocumentSource() = default;

    /// The document's whole text, or a failure with code contentUnavailable.
    virtual asio::awaitable<SummaryResult<std::string>> text(SummaryDocument document) = 0;
    /// The side file's summary, white space already collapsed; nothing when
    /// there is none or it cannot be read. Never fails.
    virtual asio::awaitable<std::optional<std::string>> sidecarSummary(SummaryDocument document) = 0;
};

}  // namespace sorvane::workspace
