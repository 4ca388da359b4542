#pragma once

#include "export/core/FileExportSource.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkPageSetup GtkPageSetup;

namespace sorvane::exporting {

/// Prints the page of `view` with print media as a PDF file at
/// `destination`, on the paper and margins of `pageSetup` (null: the
/// system's default paper). The file is printed beside the destination and
/// renamed over it only when the print operation finished, so a failure
/// leaves an existing file untouched. Main thread; `done` runs once on it,
/// with the print operation's or the file's error, or none.
void printToPDF(WebKitWebView* view, GtkPageSetup* pageSetup, const std::filesystem::path& destination,
                std::function<void(std::optional<ExportError>)> done);

}  // namespace sorvane::exporting
