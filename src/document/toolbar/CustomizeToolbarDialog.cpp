/*
 * Lets the user rearrange the toolbar in a modal window, with the model as the source of the
 * order. The editing methods pass their changes to the model; its insert and remove signals then
 * call rebuildCurrent, which fills the left list afresh. Adding and moving afterwards select the
 * affected row, which relies on the model sending its signals before insertItem returns. Closing
 * hides the window, so the object can be shown again until its owner destroys it.
 */
#include "document/toolbar/CustomizeToolbarDialog.h"

#include "document/core/ToolbarItemIdentifiers.h"
#include "platform/l10n/Localization.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>

namespace sorvane::document {

namespace {

// The returned row is managed: the list it is appended to takes ownership and wraps it in a
// ListBoxRow. The preview stays with its shared pointer, so the Item has to be kept for as long as
// the row is shown.
Gtk::Widget* makeRow(const CustomizeToolbarDialog::Item& item) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin(6);
    auto* picture = Gtk::make_managed<Gtk::Box>();
    picture->set_size_request(72, -1);
    picture->set_halign(Gtk::Align::CENTER);
    if (item.preview) {
        // A widget has one parent at a time, and a preview handed out again may still sit in an
        // earlier row.
        if (item.preview->get_parent()) item.preview->unparent();
        // Clicks pass through the picture to the row, so a button used as a preview cannot be
        // pressed here.
        item.preview->set_can_target(false);
        item.preview->set_can_focus(false);
        item.preview->set_hexpand(false);
        picture->append(*item.preview);
    }
    row->append(*picture);
    auto* name = Gtk::make_managed<Gtk::Label>(item.name);
    name->set_xalign(0);
    row->append(*name);
    return row;
}

Gtk::Label& heading(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("heading");
    label->set_xalign(0);
    return *label;
}

}  // namespace

CustomizeToolbarDialog::CustomizeToolbarDialog(Gtk::Window& parent, ToolbarModel& model, std::vector<Item> allowed,
                                               std::function<Item(const std::string&)> describe)
    : model_(model), allowedItems_(std::move(allowed)), describe_(std::move(describe)) {
    set_title(SV_L10N("Customize Toolbar", "Toolbar customisation window title"));
    set_transient_for(parent);
    set_modal(true);
    set_default_size(620, 520);
    set_hide_on_close(true);
    content_.set_margin(18);
    set_child(content_);

    currentScroll_.set_child(current_);
    currentScroll_.set_vexpand(true);
    currentScroll_.set_size_request(280, -1);
    allowedScroll_.set_child(allowed_);
    allowedScroll_.set_vexpand(true);
    allowedScroll_.set_size_request(280, -1);
    current_.add_css_class("boxed-list");
    allowed_.add_css_class("boxed-list");

    remove_.set_label(SV_L10N("Remove", "Toolbar customisation button"));
    up_.set_icon_name("go-up-symbolic");
    up_.set_tooltip_text(SV_L10N("Move Up", "Toolbar customisation button"));
    down_.set_icon_name("go-down-symbolic");
    down_.set_tooltip_text(SV_L10N("Move Down", "Toolbar customisation button"));
    add_.set_label(SV_L10N("Add", "Toolbar customisation button"));
    currentButtons_.append(remove_);
    currentButtons_.append(up_);
    currentButtons_.append(down_);

    currentColumn_.append(heading(SV_L10N("In the Toolbar", "Toolbar customisation column")));
    currentColumn_.append(currentScroll_);
    currentColumn_.append(currentButtons_);
    allowedColumn_.append(heading(SV_L10N("Available Items", "Toolbar customisation column")));
    allowedColumn_.append(allowedScroll_);
    allowedColumn_.append(add_);
    columns_.append(currentColumn_);
    columns_.append(allowedColumn_);
    content_.append(columns_);

    reset_.set_label(SV_L10N("Use Default Set", "Toolbar customisation button"));
    done_.set_label(SV_L10N("Done", "Toolbar customisation button"));
    done_.add_css_class("suggested-action");
    done_.set_hexpand(true);
    done_.set_halign(Gtk::Align::END);
    footer_.append(reset_);
    footer_.append(done_);
    content_.append(footer_);

    // Rows follow allowedItems_ one to one, so a row's index serves as the index addItem takes.
    for (const auto& item : allowedItems_) allowed_.append(*makeRow(item));
    rebuildCurrent();

    remove_.signal_clicked().connect([this] {
        if (auto index = selectedIndex()) removeItem(*index);
    });
    up_.signal_clicked().connect([this] {
        if (auto index = selectedIndex()) moveItem(*index, -1);
    });
    down_.signal_clicked().connect([this] {
        if (auto index = selectedIndex()) moveItem(*index, 1);
    });
    add_.signal_clicked().connect([this] {
        if (auto* row = allowed_.get_selected_row()) addItem(std::size_t(row->get_index()));
    });
    allowed_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) { addItem(std::size_t(row->get_index())); });
    reset_.signal_clicked().connect([this] { useDefaultSet(); });
    done_.signal_clicked().connect([this] { close(); });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);

    inserted_ = model_.signalItemInserted().connect([this](std::size_t, const std::string&) { rebuildCurrent(); });
    removed_ = model_.signalItemRemoved().connect([this](std::size_t, const std::string&) { rebuildCurrent(); });
}

// The handlers capture this and the model is only borrowed, so without disconnecting, a later
// change would call into a dead object.
CustomizeToolbarDialog::~CustomizeToolbarDialog() {
    inserted_.disconnect();
    removed_.disconnect();
}

std::optional<std::size_t> CustomizeToolbarDialog::selectedIndex() const {
    const auto* row = current_.get_selected_row();
    if (!row) return std::nullopt;
    return std::size_t(row->get_index());
}

void CustomizeToolbarDialog::rebuildCurrent() {
    // Read before the rows go, as removing them loses the selection.
    const auto selected = selectedIndex();
    while (auto* row = current_.get_row_at_index(0)) current_.remove(*row);
    // Dropped once the rows are out, because these Items keep alive the previews the rows were
    // showing.
    shownCurrent_.clear();
    for (const auto& identifier : model_.itemIdentifiers()) {
        shownCurrent_.push_back(describe_(identifier));
        current_.append(*makeRow(shownCurrent_.back()));
    }
    if (selected && !shownCurrent_.empty()) {
        // With the last of five rows selected and removed, min(4, 3) selects the new last row.
        current_.select_row(*current_.get_row_at_index(int(std::min(*selected, shownCurrent_.size() - 1))));
    }
}

void CustomizeToolbarDialog::addItem(std::size_t allowedIndex) {
    if (allowedIndex >= allowedItems_.size()) return;
    const auto at = selectedIndex();
    // With row 2 selected the item goes in at 3 and then becomes the selection, so repeated
    // additions line up in the order they were made.
    const std::size_t index = at ? *at + 1 : model_.itemIdentifiers().size();
    model_.insertItem(allowedItems_[allowedIndex].identifier, index);
    if (auto* row = current_.get_row_at_index(int(index))) current_.select_row(*row);
}

void CustomizeToolbarDialog::removeItem(std::size_t index) { model_.removeItem(index); }

void CustomizeToolbarDialog::moveItem(std::size_t index, int by) {
    const auto& ids = model_.itemIdentifiers();
    if (index >= ids.size()) return;
    // Signed, so that moving row 0 up gives -1 and is refused instead of wrapping round.
    const auto target = std::ptrdiff_t(index) + by;
    if (target < 0 || target >= std::ptrdiff_t(ids.size())) return;
    // A copy, since ids may refer to the model's own list, which removeItem changes.
    const std::string identifier = ids[index];
    model_.removeItem(index);
    // The target counts positions after the removal: moving A down in X A B C leaves X B C, and
    // inserting at 2 gives X B A C.
    model_.insertItem(identifier, std::size_t(target));
    if (auto* row = current_.get_row_at_index(int(target))) current_.select_row(*row);
}

// Nothing is refreshed here; the left list follows from the signals the model sends.
void CustomizeToolbarDialog::useDefaultSet() { model_.setItemIdentifiers(defaultToolbarItemIdentifiers()); }

}  // namespace sorvane::document
