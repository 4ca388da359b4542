/*
 * Builds the cards of the sample list and the footer under it. A row is made once: its constructor
 * sets up the widget tree, the styles and the click handling, and update() then fills in the
 * texts, the symbol and the selected look, as often as the list is repainted. A click changes the
 * shared state rather than the card, so the selected look appears only when the owner calls
 * update() again. Rows and footer links hold the state weakly and do nothing once it is gone.
 */
#include "workspace/ui/content/WorkspaceSampleDocumentList.h"

#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>

namespace sorvane::workspace::ui {

// Sets up what stays the same for the life of the row. The labels and the symbol remain blank
// until the first update(), so a new row needs that call before it is shown.
WorkspaceSampleDocumentRow::WorkspaceSampleDocumentRow(std::shared_ptr<WorkspaceState> state,
                                                       const WorkspaceDocument& document)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(state), document_(document)
{
    WorkspaceStyle::installForDefaultDisplay();
    card_.set_hexpand(true);
    card_.add_css_class("workspace-hit-row");
    symbol_.add_css_class("workspace-secondary");
    symbol_.set_valign(Gtk::Align::START);
    symbol_.set_halign(Gtk::Align::CENTER);
    card_.append(symbol_);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    text->set_hexpand(true);
    title_.add_css_class("workspace-size-16");
    title_.add_css_class("workspace-semibold");
    title_.add_css_class("workspace-hit-title");
    // A natural width of one character, together with hexpand, lets the column decide the width.
    // Otherwise a long text would ask for its full unwrapped width.
    for (auto* label : {&title_, &summary_, &detail_}) {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_max_width_chars(1);
        label->set_hexpand(true);
        text->append(*label);
    }
    summary_.add_css_class("workspace-size-14");
    summary_.add_css_class("workspace-secondary");
    detail_.add_css_class("workspace-size-11");
    detail_.add_css_class("workspace-secondary");
    card_.append(*text);
    append(card_);
    append(divider_);

    // One recogniser for the whole card: every press selects, the second
    // press of a double click also opens the document once it is handled.
    auto presses = Gtk::GestureClick::create();
    presses->set_button(GDK_BUTTON_PRIMARY);
    presses->signal_pressed().connect([this](int count, double, double) {
        auto shared = state_.lock();
        if (!shared) return;
        shared->selectedID.set(document_.id);
        if (count != 2) return;
        // The callback holds a copy of the document and a weak state instead of `this`, because
        // the row may be removed from the list before the idle handler runs.
        Glib::signal_idle().connect_once([weak = state_, document = document_] {
            if (auto state = weak.lock()) openListedDocument(*state, document);
        });
    });
    card_.add_controller(presses);
}

void WorkspaceSampleDocumentRow::update(const WorkspaceDocument& document, const SampleDocumentRow& row)
{
    // The click handler reads document_, so a reused row has to take over the new document along
    // with its texts.
    document_ = document;
    symbol_.set_from_icon_name(workspaceIconName(row.symbol.empty() ? "doc.text" : row.symbol));
    symbol_.set_pixel_size(row.symbolSize);
    symbol_.set_size_request(row.symbolFrameWidth, 24);
    setPlainText(title_, row.title);
    setPlainText(summary_, row.summary);
    setPlainText(detail_, row.detail);
    // Wrapping labels take the column's whole width.
    for (auto* label : {&title_, &summary_, &detail_}) label->set_halign(Gtk::Align::FILL);
    setLineSpacing(summary_, 5, 14);
    if (row.selected) card_.add_css_class("selected");
    else card_.remove_css_class("selected");
    divider_.set_visible(row.divided);
}

// The row of links is rebuilt from nothing on each call. The expanding spacer between the two
// appended parts pushes the latter to the right edge.
void fillSampleDocumentFooter(Gtk::Box& footer, const std::shared_ptr<WorkspaceState>& state)
{
    while (auto* child = footer.get_first_child()) footer.remove(*child);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    std::weak_ptr<WorkspaceState> weak = state;
    if (state->route.get() == WorkspaceRoute::stars) {
        footer.append(*Gtk::make_managed<WorkspaceLink>("更新收藏", std::string("arrow.clockwise"), [weak] {
            if (auto shared = weak.lock()) refreshSampleStars(*shared);
        }));
        footer.append(*spacer);
        footer.append(*Gtk::make_managed<WorkspaceLink>("导入设置", std::nullopt, [weak] {
            if (auto shared = weak.lock()) openStarsImportSettings(*shared);
        }));
        return;
    }
    footer.append(*makePlainLabel(std::string(kSampleListFooterText), {"workspace-size-11", "workspace-secondary"}));
    footer.append(*spacer);
    footer.append(*makePlainLabel(std::string(kSampleListKeyHint), {"workspace-size-11", "workspace-secondary"}));
}

}  // namespace sorvane::workspace::ui
