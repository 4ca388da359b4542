#pragma once

#include <filesystem>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace sorvane::preview {

/// The windows a preview page can open: the pop-out panel of a Mermaid
/// diagram and the full-size table window, each one shared instance made on
/// first use by the implementation. Main thread; neither call can fail.
class PreviewPopupService {
public:
    virtual ~PreviewPopupService() = default;

    /// Shows the diagram (the outer HTML of its SVG) with `heading` as title,
    /// placed relative to `parent` (may be null).
    virtual void showMermaidDiagram(const std::string& svg, const std::optional<std::string>& heading,
                                    GtkWindow* parent) = 0;

    /// Shows one table (its outer HTML) rendered in its own preview, with
    /// `baseFolder` for its relative assets.
    virtual void showTable(const std::string& markdown, const std::optional<std::string>& title,
                           const std::optional<std::filesystem::path>& baseFolder, GtkWindow* parent) = 0;
};

}  // namespace sorvane::preview
