#pragma once

#include "panels/core/DocumentMetadata.h"
#include "panels/core/InspectorFormatting.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::panels {

/// One labelled value of the inspector.
struct InspectorRow {
    enum class Kind { plain, path };
    std::string label;
    std::string value;  ///< for the path row the display path ("~/…")
    Kind kind = Kind::plain;
    std::string fullPath;  ///< only the path row: the file's whole path
    bool operator==(const InspectorRow&) const = default;
};

/// How the inspector writes numbers, dates and paths.
struct InspectorFormat {
    std::string home = homeDirectoryPath();
    std::string locale;    ///< empty: the process's
    std::string timeZone;  ///< empty: the system's
};

/// The Document tab's rows, section by section: the file (name, the path
/// row only with a file, type, size only when known), the three text counts,
/// the three markup counts, and the modification date only when known.
std::vector<std::vector<InspectorRow>> inspectorDocumentSections(const DocumentMetadata& metadata,
                                                                 const InspectorFormat& format);

/// The Properties tab's rows: the front matter entries in the block's
/// order; empty without front matter.
std::vector<InspectorRow> inspectorPropertyRows(const DocumentMetadata& metadata);

}  // namespace sorvane::panels
