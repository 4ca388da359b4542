/*
 * Passes the preview's requests for a pop-out diagram or table on to the two popup classes,
 * wrapping the plain GTK parent window as the gtkmm window they take.
 */
#include "document/popups/PreviewPopups.h"

#include "document/popups/MermaidDiagramPopup.h"
#include "document/popups/TablePreviewWindow.h"

namespace sorvane::document::popups {

namespace {

// A request without a parent stays null, which both show() methods accept.
Gtk::Window* wrapped(GtkWindow* window) { return window ? Glib::wrap(window) : nullptr; }

}  // namespace

PreviewPopups::PreviewPopups(MermaidDiagramPopup& diagrams, TablePreviewWindow& tables)
    : diagrams_(diagrams), tables_(tables) {}

std::shared_ptr<PreviewPopups> PreviewPopups::shared() {
    // The static keeps a reference of its own, so the service stays when callers drop theirs.
    static auto service = std::make_shared<PreviewPopups>(MermaidDiagramPopup::shared(), TablePreviewWindow::shared());
    return service;
}

void PreviewPopups::showMermaidDiagram(const std::string& svg, const std::optional<std::string>& heading,
                                       GtkWindow* parent) {
    diagrams_.show(svg, heading, wrapped(parent));
}

void PreviewPopups::showTable(const std::string& markdown, const std::optional<std::string>& title,
                              const std::optional<std::filesystem::path>& baseFolder, GtkWindow* parent) {
    tables_.show(markdown, title, baseFolder, wrapped(parent));
}

}  // namespace sorvane::document::popups
