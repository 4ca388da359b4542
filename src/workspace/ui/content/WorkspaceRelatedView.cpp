#include "workspace/ui/content/WorkspaceRelatedView.h"

#include "workspace/ui/content/WorkspaceRelatedLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

namespace sorvane::workspace::ui {

namespace {

Gtk::Label* wrappedLabel(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* label = makePlainLabel(text, classes);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    return label;
}

}  // namespace

WorkspaceRelatedView::WorkspaceRelatedView(std::shared_ptr<WorkspaceState> state, std::string documentID,
                                           bool expanded)
    : Gtk::Expander(std::string(kReferencesTitle)),
      state_(std::move(state)),
      documentID_(std::move(documentID))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-size-13");
    set_margin_top(24);
    set_margin_bottom(24);
    set_expanded(expanded);
    content_.set_margin_top(12);
    content_.set_margin_bottom(12);
    content_.set_halign(Gtk::Align::FILL);
    set_child(content_);
    for (auto* signal : {&state_->discovery.changed(), &state_->discoveryLoading.changed(),
                         &state_->libraryTree.changed()})
        repaint_.follow(*signal);
    repaint();
}

void WorkspaceRelatedView::setDocumentID(const std::string& documentID)
{
    if (documentID == documentID_) return;
    documentID_ = documentID;
    repaint();
}

void WorkspaceRelatedView::repaint()
{
    auto model = referencesPanelModel(*state_, documentID_);
    if (painted_ && model == model_) return;
    model_ = std::move(model);
    painted_ = true;
    links_.clear();
    while (auto* child = content_.get_first_child()) content_.remove(*child);

    if (model_.loading) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->set_halign(Gtk::Align::CENTER);
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        line->append(*spinner);
        line->append(*makePlainLabel(std::string(kReferencesLoadingText), {"workspace-secondary"}));
        content_.append(*line);
        return;
    }
    if (model_.readError) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        line->add_css_class("workspace-secondary");
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(workspaceIconName("exclamationmark.triangle"));
        line->append(*icon);
        line->append(*wrappedLabel(*model_.readError, {}));
        content_.append(*line);
    }
    content_.append(*section(model_.outgoing));
    content_.append(*section(model_.incoming));
    if (model_.showsIncompleteWarning)
        content_.append(*wrappedLabel(std::string(kReferencesIncompleteText), {"workspace-secondary"}));
}

Gtk::Widget* WorkspaceRelatedView::section(const ReferenceSection& section)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->append(*makePlainLabel(section.header, {"workspace-semibold"}));
    if (section.rows.empty()) box->append(*wrappedLabel(section.emptyText, {"workspace-secondary"}));
    for (const auto& entry : section.rows) box->append(*row(entry));
    return box;
}

Gtk::Widget* WorkspaceRelatedView::row(const ReferenceRow& row)
{
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    line->set_name(row.id);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(workspaceIconName(row.symbol));
    symbol->add_css_class("workspace-secondary");
    symbol->set_valign(Gtk::Align::START);
    symbol->set_margin_top(6);
    line->append(*symbol);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    text->set_hexpand(true);
    if (row.fileID) {
        auto* link = Gtk::make_managed<WorkspaceRelatedLink>(state_, *row.fileID, row.title, row.fragment);
        link->set_halign(Gtk::Align::START);
        links_.push_back(link);
        text->append(*link);
    } else {
        text->append(*wrappedLabel(row.title, {"workspace-secondary"}));
        text->append(*wrappedLabel(*row.brokenText, {"workspace-size-11", "workspace-secondary"}));
    }
    auto* context = wrappedLabel(row.context, {"workspace-size-12", "workspace-secondary"});
    context->set_lines(2);
    context->set_ellipsize(Pango::EllipsizeMode::END);
    text->append(*context);
    if (row.fileID) {
        auto* path = makePlainLabel(*row.fileID, {"workspace-size-11", "workspace-secondary", "dim-label"});
        path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        path->set_tooltip_text(*row.fileID);
        text->append(*path);
    }
    line->append(*text);
    return line;
}

}  // namespace sorvane::workspace::ui
