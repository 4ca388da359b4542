#pragma once

#include "preview/webview/PreviewPopupService.h"

#include <memory>

namespace sorvane::document::popups {

class MermaidDiagramPopup;
class TablePreviewWindow;

/// The preview's pop-out windows: diagrams go to a MermaidDiagramPopup,
/// tables to a TablePreviewWindow. Main thread only.
class PreviewPopups final : public preview::PreviewPopupService {
public:
    /// Both must outlive this object.
    PreviewPopups(MermaidDiagramPopup& diagrams, TablePreviewWindow& tables);

    /// The application's one service, over the shared popup and table window.
    static std::shared_ptr<PreviewPopups> shared();

    void showMermaidDiagram(const std::string& svg, const std::optional<std::string>& heading,
                            GtkWindow* parent) override;
    void showTable(const std::string& markdown, const std::optional<std::string>& title,
                   const std::optional<std::filesystem::path>& baseFolder, GtkWindow* parent) override;

private:
    MermaidDiagramPopup& diagrams_;
    TablePreviewWindow& tables_;
};

}  // namespace sorvane::document::popups
