#pragma once

#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/core/SampleDocumentListModel.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include <memory>

namespace sorvane::workspace::ui {

/// One sample document of the sample list: a card (symbol, title, summary,
/// detail line) that a click selects and a double click opens, and the
/// divider under it unless it is selected. The whole card takes the clicks.
class WorkspaceSampleDocumentRow : public Gtk::Box {
public:
    WorkspaceSampleDocumentRow(std::shared_ptr<WorkspaceState> state, const WorkspaceDocument& document);
    void update(const WorkspaceDocument& document, const SampleDocumentRow& row);

    const std::string& documentID() const { return document_.id; }
    Gtk::Box& card() { return card_; }
    Gtk::Image& symbol() { return symbol_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& summaryLabel() { return summary_; }
    Gtk::Separator& divider() { return divider_; }

private:
    std::weak_ptr<WorkspaceState> state_;
    WorkspaceDocument document_;
    Gtk::Box card_{Gtk::Orientation::HORIZONTAL, 15};
    Gtk::Image symbol_;
    Gtk::Label title_;
    Gtk::Label summary_;
    Gtk::Label detail_;
    Gtk::Separator divider_{Gtk::Orientation::HORIZONTAL};
};

/// Fills `footer` (emptied first) for the sample list of the state's route:
/// the demo stars actions on the stars route, else the caption and the key
/// hint.
void fillSampleDocumentFooter(Gtk::Box& footer, const std::shared_ptr<WorkspaceState>& state);

}  // namespace sorvane::workspace::ui
