/*
 * Turns the export's own failure codes into localised messages and wraps them as errors, with
 * cancellation marked by a flag instead of a text.
 */
#include "export/core/ExportFailure.h"

#include "platform/l10n/Localization.h"

namespace sorvane::exporting {

std::string exportFailureMessage(ExportFailure failure)
{
    switch (failure) {
    case ExportFailure::notPrepared:
        return platform::localized("The document could not be prepared for export.", "Document export failure");
    case ExportFailure::noPrintableArea:
        return platform::localized("The selected paper has no printable area.", "Document export failure");
    case ExportFailure::notRendered:
        return platform::localized("The document could not be rendered as an image.", "Document export failure");
    case ExportFailure::notAllocated:
        return platform::localized("The image could not be allocated.", "Document export failure");
    case ExportFailure::notEncoded:
        return platform::localized("The image could not be encoded.", "Document export failure");
    }
    // Reached only by a value that is none of the enumerators. With no default label in the
    // switch, compilers can warn when a new enumerator has no case.
    return platform::localized("The document could not be prepared for export.", "Document export failure");
}

ExportError exportError(ExportFailure failure) { return ExportError{exportFailureMessage(failure)}; }

// The message is empty because callers are to tell this error by its flag.
ExportError exportCancelled() { return ExportError{"", true}; }

}  // namespace sorvane::exporting
