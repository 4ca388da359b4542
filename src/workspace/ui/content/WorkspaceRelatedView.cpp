/*
 * Shows which files the document refers to and which refer to it, in two sections of one expander.
 * Signals from the shared state lead to repaint(), which computes a whole panel model and compares
 * it with the one last painted. Only a different model reaches the widgets, where paintSection()
 * keeps the rows whose content is the same and has makeRow() build the others. The view owns the
 * row widgets itself, so they must leave their box before they are destroyed.
 */
#include "workspace/ui/content/WorkspaceRelatedView.h"

#include "workspace/ui/content/WorkspaceRelatedLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gtkmm/image.h>
#include <gtkmm/spinner.h>

namespace sorvane::workspace::ui {

namespace {

void makeWrapping(Gtk::Label& label)
{
    label.set_wrap(true);
    // Lines break between words where possible and inside a word otherwise, so a long unbroken
    // name cannot force the panel wider.
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_halign(Gtk::Align::START);
}

Gtk::Label* wrappedLabel(const std::string& text, std::initializer_list<const char*> classes)
{
    auto* label = makePlainLabel(text, classes);
    makeWrapping(*label);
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
    set_child(content_);

    loading_.set_halign(Gtk::Align::CENTER);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    loading_.append(*spinner);
    loading_.append(*makePlainLabel(std::string(kReferencesLoadingText), {"workspace-secondary"}));
    content_.append(loading_);

    readError_.add_css_class("workspace-secondary");
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(workspaceIconName("exclamationmark.triangle"));
    readError_.append(*icon);
    makeWrapping(readErrorText_);
    readError_.append(readErrorText_);
    content_.append(readError_);

    for (auto* section : {&outgoing_, &incoming_}) {
        section->header.add_css_class("workspace-semibold");
        section->header.set_halign(Gtk::Align::START);
        // The header and the empty text come first in each box and stay there; paintSection()
        // lines up the rows behind the empty text, even when that text is hidden.
        section->box.append(section->header);
        section->empty.add_css_class("workspace-secondary");
        makeWrapping(section->empty);
        section->box.append(section->empty);
        content_.append(section->box);
    }
    setPlainText(incomplete_, std::string(kReferencesIncompleteText));
    incomplete_.add_css_class("workspace-secondary");
    makeWrapping(incomplete_);
    content_.append(incomplete_);

    for (auto* signal : {&state_->discovery.changed(), &state_->discoveryLoading.changed(),
                         &state_->libraryTree.changed()})
        repaint_.follow(*signal);
    repaint();
}

WorkspaceRelatedView::~WorkspaceRelatedView()
{
    // The rows belong to the maps and not to the boxes, so each is taken out of its parent before
    // clearing the map destroys it.
    for (auto* section : {&outgoing_, &incoming_}) {
        for (auto& [id, row] : section->rows) section->box.remove(*row.widget);
        section->rows.clear();
    }
}

void WorkspaceRelatedView::setDocumentID(const std::string& documentID)
{
    if (documentID == documentID_) return;
    documentID_ = documentID;
    // Paints right away instead of waiting for the idle repaint, so the rows of the former
    // document do not linger.
    repaint();
}

void WorkspaceRelatedView::repaint()
{
    auto model = referencesPanelModel(*state_, documentID_);
    // The flag forces the first paint: a freshly made model could equal the computed one, and the
    // widgets would then never get their texts and visibility.
    if (painted_ && model == model_) return;
    model_ = std::move(model);
    painted_ = true;

    loading_.set_visible(model_.loading);
    // While loading, the error, both sections and the warning are hidden, so the spinner stands
    // alone. An error does not hide the sections once loading is over.
    readError_.set_visible(!model_.loading && model_.readError);
    if (model_.readError) setPlainText(readErrorText_, *model_.readError);
    outgoing_.box.set_visible(!model_.loading);
    incoming_.box.set_visible(!model_.loading);
    incomplete_.set_visible(!model_.loading && model_.showsIncompleteWarning);
    // These pointers lead into the rows' links, and the painting below may destroy some rows. The
    // list is emptied first and refilled in screen order, outgoing before incoming.
    links_.clear();
    paintSection(outgoing_, model_.outgoing);
    paintSection(incoming_, model_.incoming);
}

void WorkspaceRelatedView::paintSection(Section& section, const ReferenceSection& model)
{
    setPlainText(section.header, model.header);
    setPlainText(section.empty, model.emptyText);
    section.empty.set_visible(model.rows.empty());

    std::map<std::string, Row> rows;
    for (const auto& entry : model.rows) {
        if (rows.contains(entry.id)) continue;
        auto kept = section.rows.find(entry.id);
        // An equal id is not enough, because a row's texts are set only when it is made. With rows
        // A and B painted and B and C wanted, an unchanged B moves over, C is built, and A stays
        // behind in the old map.
        if (kept != section.rows.end() && kept->second.value == entry) {
            rows[entry.id] = std::move(kept->second);
            section.rows.erase(kept);
        } else {
            rows[entry.id] = makeRow(entry);
        }
    }
    // What is left here is no longer wanted or was replaced. It leaves the box now, as the
    // assignment below destroys it.
    for (auto& [id, row] : section.rows) section.box.remove(*row.widget);
    section.rows = std::move(rows);

    // In the list's order, after the empty text.
    Gtk::Widget* previous = &section.empty;
    for (const auto& entry : model.rows) {
        auto& row = section.rows.at(entry.id);
        // A new row has no parent and must be inserted; a kept one is already a child of this box
        // and may only be moved.
        if (row.widget->get_parent() == nullptr) section.box.insert_child_after(*row.widget, *previous);
        else section.box.reorder_child_after(*row.widget, *previous);
        previous = row.widget.get();
        if (row.link) links_.push_back(row.link);
    }
}

// The returned row owns the outer box alone. Everything inside is managed by its container and
// goes with it, the link included, so the link pointer is good only as long as the row lives.
WorkspaceRelatedView::Row WorkspaceRelatedView::makeRow(const ReferenceRow& row)
{
    Row made;
    made.value = row;
    made.widget = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* line = made.widget.get();
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(workspaceIconName(row.symbol));
    symbol->add_css_class("workspace-secondary");
    symbol->set_valign(Gtk::Align::START);
    symbol->set_margin_top(6);
    line->append(*symbol);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    text->set_hexpand(true);
    // The file id decides the form: with one, the title is a link and the path closes the row;
    // without one, the title is plain text followed by the broken-reference text, which the model
    // must then supply.
    if (row.fileID) {
        auto* link = Gtk::make_managed<WorkspaceRelatedLink>(state_, *row.fileID, row.title, row.fragment);
        link->set_halign(Gtk::Align::START);
        made.link = link;
        text->append(*link);
    } else {
        text->append(*wrappedLabel(row.title, {"workspace-secondary"}));
        text->append(*wrappedLabel(*row.brokenText, {"workspace-size-11", "workspace-secondary"}));
    }
    auto* context = wrappedLabel(row.context, {"workspace-size-12", "workspace-secondary"});
    // The quoted context takes at most two lines and ends in an ellipsis beyond that.
    context->set_lines(2);
    context->set_ellipsize(Pango::EllipsizeMode::END);
    text->append(*context);
    if (row.fileID) {
        auto* path = makePlainLabel(*row.fileID, {"workspace-size-11", "workspace-secondary", "dim-label"});
        // Cutting in the middle keeps both the leading folders and the file name in sight; the
        // tooltip has the full path.
        path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        path->set_tooltip_text(*row.fileID);
        text->append(*path);
    }
    line->append(*text);
    return made;
}

}  // namespace sorvane::workspace::ui
