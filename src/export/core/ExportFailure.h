#pragma once

#include "export/core/FileExportSource.h"

namespace sorvane::exporting {

/// The failures an export makes itself, each with its user message; other
/// failures (a page's navigation error, a file error) travel unchanged.
enum class ExportFailure {
    /// "The document could not be prepared for export."
    notPrepared,
    /// "The selected paper has no printable area."
    noPrintableArea,
    /// "The document could not be rendered as an image."
    notRendered,
    /// "The image could not be allocated."
    notAllocated,
    /// "The image could not be encoded."
    notEncoded,
};

/// The localised message of `failure`. Any thread; never fails.
std::string exportFailureMessage(ExportFailure failure);

/// `failure` as the error the export dialogs show.
ExportError exportError(ExportFailure failure);

/// The error of a closed session or a cancelled preparation; never shown.
ExportError exportCancelled();

}  // namespace sorvane::exporting
