/*
 * Shows a PaletteModel as a floating search box over a window's content. Typing, keys and clicks
 * go to the model; its onChange callback runs rebuild(), which reads rows, selection, status and
 * heights back into the widgets. List items carry only row numbers, and bindRow() fetches the row
 * itself from the model. present() attaches the box to an overlay and close() detaches it, with
 * closed_ keeping late signals from dismissing it again. The rectangle in frame_ is shared by
 * placement, dragging and the test for clicks outside.
 */
#include "panels/ui/FileSearchPalette.h"

#include "panels/core/FileSearchBreadcrumb.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/l10n/Localization.h"
#include "platform/text/Utf8.h"

#include <giomm/contenttype.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>
#include <pangomm/attrlist.h>

#include <cmath>

namespace sorvane::panels {

namespace {

using FileSearchResults::Row;
namespace P = FileSearchPanelPlacement;

constexpr int kPaletteWidth = 480;

void installStyle()
{
    // The style is added for the whole display, so one provider serves each later palette too;
    // without the flag every new palette would add another copy.
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(R"(
        .file-search-palette { background-color: @theme_base_color; border-radius: 20px;
                               box-shadow: 0 6px 24px alpha(black, 0.28); border: 1px solid alpha(black, 0.12); }
        .file-search-palette .query { font-size: 20px; }
        .file-search-palette listview { background: transparent; }
        .file-search-palette listview row { border-radius: 13px; margin: 1px 8px; padding: 0; min-height: 0; }
        .file-search-palette listview row:selected { background-color: @theme_selected_bg_color; }
        .file-search-palette .heading { font-size: 11px; font-weight: 600; opacity: 0.65; }
        .file-search-palette .name { font-size: 13px; }
        .file-search-palette .path { font-size: 11px; opacity: 0.65; }
    )");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Pango::AttrList boldAttributes(const std::vector<std::pair<std::size_t, std::size_t>>& ranges)
{
    // Pango counts these indices in bytes and leaves the end out: the range 0 to 3 makes the first
    // three bytes bold.
    Pango::AttrList list;
    for (const auto& [start, end] : ranges) {
        auto bold = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
        bold.set_start_index(static_cast<guint>(start));
        bold.set_end_index(static_cast<guint>(end));
        list.insert(bold);
    }
    return list;
}

// The row's widgets, made once per list item: a heading label and a file
// line of icon, name and breadcrumb.
struct RowWidgets {
    Gtk::Box* root;
    Gtk::Label* heading;
    Gtk::Box* file;
    Gtk::Image* icon;
    Gtk::Label* name;
    Gtk::Label* path;
};

}  // namespace

FileSearchPalette::FileSearchPalette(PaletteModel& model, platform::UserDefaults& defaults)
    : model_(model), defaults_(defaults), items_(Gtk::StringList::create({})),
      selection_(Gtk::SingleSelection::create(items_))
{
    installStyle();
    root_.add_css_class("file-search-palette");
    root_.set_size_request(kPaletteWidth, -1);
    root_.set_halign(Gtk::Align::START);
    root_.set_valign(Gtk::Align::START);
    root_.set_overflow(Gtk::Overflow::HIDDEN);

    icon_.set_from_icon_name("system-search-symbolic");
    icon_.set_pixel_size(19);
    icon_.set_margin_start(16);
    field_.add_css_class("query");
    field_.set_placeholder_text(platform::localized("Search files by name", "Search for Document field placeholder"));
    field_.set_hexpand(true);
    field_.set_margin_start(10);
    field_.set_margin_end(18);
    top_.set_size_request(-1, 51);
    top_.append(icon_);
    top_.append(field_);
    separator_.set_margin_start(16);
    separator_.set_margin_end(16);

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup builds a list item's empty widgets; bind fills them for a position and may run many
    // times on the same widgets as the list reuses them.
    factory->signal_setup().connect(sigc::mem_fun(*this, &FileSearchPalette::setupRow));
    factory->signal_bind().connect(sigc::mem_fun(*this, &FileSearchPalette::bindRow));
    // With autoselect on, the list would pick a row by itself, and the invalid position that
    // rebuild() sets could not clear the selection.
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    list_.set_model(selection_);
    list_.set_factory(factory);
    // Focus stays in the search field, so typing goes on after a row is clicked.
    list_.set_can_focus(false);
    // One click selects a row; a double click activates it.
    list_.set_single_click_activate(false);
    list_.signal_activate().connect([this](guint position) { model_.rowActivated(position); });
    selection_->property_selected().signal_changed().connect([this] {
        // rebuild() changes the selection to match the model; without this test that change would
        // come back to the model as if the user had made it.
        if (isSyncingSelection_) return;
        const guint selected = selection_->get_selected();
        if (selected != GTK_INVALID_LIST_POSITION) model_.selectRow(static_cast<std::ptrdiff_t>(selected));
    });
    scroll_.set_child(list_);
    scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll_.set_vexpand(true);
    scroll_.set_margin_top(4);
    scroll_.set_margin_bottom(8);
    status_.set_justify(Gtk::Justification::CENTER);
    status_.set_wrap(true);
    status_.set_opacity(0.7);
    openFolder_.set_label(platform::localized("Open Folder…", "Search for Document empty state button"));
    openFolder_.set_halign(Gtk::Align::CENTER);
    openFolder_.signal_clicked().connect([this] { model_.openFolderRequested(); });
    results_.append(scroll_);
    results_.append(status_);
    results_.append(openFolder_);
    status_.set_visible(false);
    openFolder_.set_visible(false);
    root_.append(top_);
    root_.append(separator_);
    root_.append(results_);

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the box sees a key before the text field does, so arrows, Home and
    // Return can steer the list instead of the cursor. A key that onKey() declines goes on to the
    // field.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return onKey(keyval, state); }, false);
    root_.add_controller(keys);

    auto focus = Gtk::EventControllerFocus::create();
    // Leave is emitted when focus goes out of the box and everything in it, not when it moves
    // between widgets inside. Detaching the box can also take the focus away, hence the test of
    // closed_.
    focus->signal_leave().connect([this] {
        if (!closed_) model_.dismiss();
    });
    root_.add_controller(focus);

    auto drag = Gtk::GestureDrag::create();
    // The updates carry an offset from the start of the drag, so the starting frame is kept as
    // their base: from x 100, an offset of 30 asks for 130.
    drag->signal_drag_begin().connect([this](double, double) { dragStart_ = frame_; });
    drag->signal_drag_update().connect([this](double dx, double dy) {
        place(P::Offset{dragStart_.x + dx, dragStart_.y + dy});
    });
    drag->signal_drag_end().connect([this](double dx, double dy) {
        // A press without movement leaves the stored position as it was.
        if (dx == 0 && dy == 0) return;
        // Stores the position place() arrived at, which need not be the one the pointer asked for.
        defaults_.set(P::kParentOffsetKey, P::storedOffset({frame_.x, frame_.y}));
    });
    root_.add_controller(drag);

    model_.onChange = [this] { rebuild(); };
}

FileSearchPalette::~FileSearchPalette()
{
    // The callback holds a pointer to this palette, so it must go before the palette does.
    model_.onChange = nullptr;
    close();
}

void FileSearchPalette::present(Gtk::Overlay& overlay, const std::vector<std::filesystem::path>& recentDocuments)
{
    // place() does nothing without an overlay, so this has to be set before the call below.
    overlay_ = &overlay;
    overlay.add_overlay(root_);
    const bool withProject = model_.projectRoot().has_value();
    // With a project open the box starts as the bare search field; rebuild() brings the separator
    // and the results back at the model's first change.
    separator_.set_visible(!withProject);
    results_.set_visible(!withProject);
    results_.set_size_request(-1, withProject ? -1 : static_cast<int>(model_.initialHeight() - 52));
    place(P::parentOffset(defaults_.object(P::kParentOffsetKey)));

    if (auto* window = dynamic_cast<Gtk::Window*>(overlay.get_root())) {
        // Switching to another window dismisses the palette.
        activeConnection_ = window->property_is_active().signal_changed().connect([this, window] {
            if (!window->is_active() && !closed_) model_.dismiss();
        });
    }
    outsideClick_ = Gtk::GestureClick::create();
    // The overlay's controller sees a press before the widgets under the pointer do, so a click on
    // the document also counts as outside.
    outsideClick_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    outsideClick_->signal_pressed().connect([this](int, double x, double y) {
        // The left and top edges belong to the box, the right and bottom ones don't: at x 160 and
        // width 480, 639 is inside and 640 is not. The height comes from the model because the
        // results may have grown since frame_ was last computed.
        const bool inside = x >= frame_.x && x < frame_.x + frame_.width && y >= frame_.y &&
                            y < frame_.y + model_.paletteHeight();
        if (!inside && !closed_) model_.dismiss();
    });
    overlay.add_controller(outsideClick_);

    field_.signal_changed().connect([this] { model_.setQuery(field_.get_text()); });
    model_.present(recentDocuments);
    // The field can take focus only once the box is part of the window, so this comes after
    // add_overlay.
    field_.grab_focus();
}

void FileSearchPalette::close()
{
    if (closed_) return;
    // Set before anything is detached: removing the box can move the focus, and the leave handler
    // would otherwise call dismiss() in the middle of closing.
    closed_ = true;
    activeConnection_.disconnect();
    // A palette that was never presented has nothing to detach.
    if (!overlay_) return;
    // The controller belongs to the overlay, which may live on, while its handler refers to this
    // palette.
    if (outsideClick_) overlay_->remove_controller(outsideClick_);
    outsideClick_.reset();
    overlay_->remove_overlay(root_);
    overlay_ = nullptr;
}

void FileSearchPalette::place(std::optional<P::Offset> offset)
{
    if (!overlay_) return;
    const double width = overlay_->get_width() > 0 ? overlay_->get_width() : overlay_->get_allocated_width();
    const double height = overlay_->get_height() > 0 ? overlay_->get_height() : overlay_->get_allocated_height();
    // An overlay that has no size yet reports zero; 800 by 600 stands in so that a frame can be
    // computed.
    const P::Rect content{0, 0, width > 0 ? width : 800, height > 0 ? height : 600};
    const double paletteHeight = model_.rows().empty() ? model_.initialHeight() : model_.paletteHeight();
    // An empty offset leaves the choice of position to panelFrame. The result is kept as the frame
    // that later drags and clicks are measured against.
    frame_ = P::panelFrame({kPaletteWidth, paletteHeight}, content, content, offset);
    // The frame counts from the left, as clicks and drags do; a right-to-left
    // layout puts the start margin on the right.
    const bool mirrored = root_.get_direction() == Gtk::TextDirection::RTL;
    // In an 800 wide overlay, a frame at x 100 with width 480 gets a start margin of 100, or 800 -
    // 100 - 480 = 220 when mirrored.
    root_.set_margin_start(static_cast<int>(std::lround(mirrored ? content.width - frame_.x - frame_.width : frame_.x)));
    root_.set_margin_top(static_cast<int>(std::lround(frame_.y)));
    root_.set_size_request(static_cast<int>(frame_.width), -1);
}

void FileSearchPalette::rebuild()
{
    const auto& rows = model_.rows();
    // Covers both the splice and set_selected, since either can change the selected position and
    // so emit the signal.
    isSyncingSelection_ = true;
    // When just the selection or the status changed, the items stay and the rows are not bound
    // again.
    if (shownRevision_ != model_.rowsRevision()) {
        // The list items only stand for row numbers; the rows are read from
        // the model when bound.
        std::vector<Glib::ustring> names;
        for (std::size_t i = 0; i < rows.size(); ++i) names.push_back(std::to_string(i));
        // Replacing all items, even by equal numbers, is what makes the list bind its rows anew
        // and so show the new contents.
        items_->splice(0, items_->get_n_items(), names);
        shownRevision_ = model_.rowsRevision();
    }
    const auto selected = model_.selectedRow();
    // A negative row from the model means that nothing is selected.
    selection_->set_selected(selected < 0 ? GTK_INVALID_LIST_POSITION : static_cast<guint>(selected));
    if (selected >= 0) {
        // Brings the selected row into view as the keys move it. The "u" must match the unsigned
        // argument that follows.
        gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", static_cast<guint>(selected));
    }
    isSyncingSelection_ = false;

    separator_.set_visible(true);
    results_.set_visible(true);
    scroll_.set_visible(!rows.empty());
    const PaletteStatus status = model_.status();
    status_.set_text(status.text);
    status_.set_visible(status.showsLabel);
    openFolder_.set_visible(status.showsOpenFolderButton);
    results_.set_size_request(-1, static_cast<int>(model_.resultsHeight()));
    // The 12 is the scroller's own top and bottom margin, 4 and 8.
    const int listHeight = static_cast<int>(model_.resultsHeight()) - 12;
    // GTK refuses a minimum above the maximum in force: the old minimum goes
    // first, so that a list growing past its last height may grow.
    scroll_.set_min_content_height(-1);
    // With no rows, -1 lifts both limits.
    scroll_.set_max_content_height(rows.empty() ? -1 : listHeight);
    scroll_.set_min_content_height(rows.empty() ? -1 : listHeight);
    // A file row takes 40: a height of 38 and the style's margin of 1 above and below. Results 412
    // high thus give (412 - 12) / 40 = 10 rows; the floor of 1 keeps the count from reaching zero
    // in a very low box.
    model_.setVisibleRowCount(static_cast<std::size_t>(std::max(1.0, (model_.resultsHeight() - 12) / 40)));
}

// Builds both forms of a row, the heading and the file line, since the same widgets may serve
// either kind in turn. bindRow() finds the parts by their order, so a change to the order here
// needs the same change there.
void FileSearchPalette::setupRow(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* heading = Gtk::make_managed<Gtk::Label>();
    heading->add_css_class("heading");
    heading->set_halign(Gtk::Align::START);
    heading->set_margin_start(16);
    heading->set_valign(Gtk::Align::CENTER);
    heading->set_size_request(-1, 22);
    auto* file = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    file->set_size_request(-1, 38);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_pixel_size(22);
    icon->set_margin_start(18);
    icon->set_margin_end(8);
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    lines->set_valign(Gtk::Align::CENTER);
    lines->set_hexpand(true);
    auto* name = Gtk::make_managed<Gtk::Label>();
    name->add_css_class("name");
    name->set_halign(Gtk::Align::START);
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->set_margin_end(8);
    auto* path = Gtk::make_managed<Gtk::Label>();
    path->add_css_class("path");
    path->set_halign(Gtk::Align::START);
    // Cutting in the middle keeps both the start and the end of a long path readable.
    path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    path->set_margin_end(8);
    lines->append(*name);
    lines->append(*path);
    file->append(*icon);
    file->append(*lines);
    root->append(*heading);
    root->append(*file);
    item->set_child(*root);
}

// Fills a row's widgets from the model. They may still show another row, so visibility, texts and
// bold ranges are set again for the row's kind.
void FileSearchPalette::bindRow(const Glib::RefPtr<Gtk::ListItem>& item)
{
    auto* root = dynamic_cast<Gtk::Box*>(item->get_child());
    if (!root) return;
    // This walk follows the order in which setupRow() appended the widgets; the casts below are
    // used without a test and rely on it.
    auto* heading = dynamic_cast<Gtk::Label*>(root->get_first_child());
    auto* file = dynamic_cast<Gtk::Box*>(heading->get_next_sibling());
    auto* icon = dynamic_cast<Gtk::Image*>(file->get_first_child());
    auto* lines = dynamic_cast<Gtk::Box*>(icon->get_next_sibling());
    auto* name = dynamic_cast<Gtk::Label*>(lines->get_first_child());
    auto* path = dynamic_cast<Gtk::Label*>(name->get_next_sibling());

    const guint position = item->get_position();
    const auto& rows = model_.rows();
    // The items are mere numbers, and the model may already hold fewer rows than the list has
    // items.
    if (position >= rows.size()) return;
    const Row& row = rows[position];
    // Headings can be neither selected nor activated, so a click on one reports nothing to the
    // model.
    item->set_selectable(row.isFile());
    item->set_activatable(row.isFile());
    heading->set_visible(!row.isFile());
    file->set_visible(row.isFile());
    if (!row.isFile()) {
        heading->set_text(row.kind == Row::Kind::recentHeading
                              ? platform::localized("Recent Files", "Search history section")
                              : platform::localized("File Results", "Project search section"));
        return;
    }
    const auto& entry = *row.entry;
    // Without a ranked query the empty string is prepared instead.
    const auto prepared = FileSearchMatcher::prepareQuery(model_.rankedQuery().value_or(""));
    const auto found = FileSearchMatcher::highlights(prepared, entry.candidate());
    // Stands in when the matcher finds nothing, giving a line without bold parts.
    const std::vector<FileSearchMatcher::CharacterRange> none;
    // Labels take UTF-8 only: a name in another encoding is shown repaired,
    // without the bold matches, whose byte ranges are those of the name.
    const auto& fileName = entry.candidate().fileName;
    const bool nameIsText = platform::isValidUtf8(fileName);
    name->set_text(nameIsText ? fileName : platform::sanitizeUtf8(fileName));
    // The matcher counts characters and Pango counts bytes: an "é" is one character but two bytes
    // in UTF-8, so the ranges are converted against the name itself.
    auto nameBold = nameIsText ? boldAttributes(FileSearchMatcher::byteRanges(found ? found->nameRanges : none, fileName))
                               : boldAttributes({});
    name->set_attributes(nameBold);
    const auto line =
        makeFileSearchBreadcrumb(entry.candidate().relativePath, entry.projectRoot(), found ? found->pathRanges : none);
    const bool lineIsText = platform::isValidUtf8(line.text);
    path->set_text(lineIsText ? line.text : platform::sanitizeUtf8(line.text));
    // The breadcrumb's ranges refer to its unrepaired text, so they too are dropped when the text
    // had to be repaired.
    auto pathBold = lineIsText ? boldAttributes(line.boldRanges) : boldAttributes({});
    path->set_attributes(pathBold);
    path->set_tooltip_text(platform::sanitizeUtf8(line.tooltip));
    bool uncertain = false;
    // Guessed from the name alone, with no data passed, so binding a row doesn't read the file.
    const auto type = Gio::content_type_guess(entry.candidate().fileName, nullptr, 0, uncertain);
    GIcon* gicon = g_content_type_get_icon(type.c_str());
    // The icon call returns a reference that the caller owns; the wrapper takes it over and
    // releases it.
    icon->set(Glib::wrap(gicon));
}

// Turns a key press into a model command. The result says whether the key was used up; on false
// GTK passes it on, to the search field among others.
bool FileSearchPalette::onKey(guint keyval, Gdk::ModifierType state)
{
    // Each modifier is tested by its own bit, so another one that is on, such as Caps Lock, makes
    // no difference.
    const bool control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    const bool alt = (state & Gdk::ModifierType::ALT_MASK) == Gdk::ModifierType::ALT_MASK;
    // Control and Alt together are left alone, so the choice for Return below has to tell apart
    // just one of them or neither.
    if (control && alt) return false;
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        // Return opens in the current tab, with Control in a new tab and with Alt in a new window.
        return model_.handleKey(PaletteKey::returnKey,
                                control ? OpenTarget::newTab : (alt ? OpenTarget::newWindow : OpenTarget::currentTab));
    case GDK_KEY_Escape: return model_.handleKey(PaletteKey::escape);
    case GDK_KEY_Down: return model_.handleKey(PaletteKey::down);
    case GDK_KEY_Up: return model_.handleKey(PaletteKey::up);
    case GDK_KEY_Page_Down: return model_.handleKey(PaletteKey::pageDown);
    case GDK_KEY_Page_Up: return model_.handleKey(PaletteKey::pageUp);
    case GDK_KEY_Home: return model_.handleKey(PaletteKey::home);
    case GDK_KEY_End: return model_.handleKey(PaletteKey::end);
    // Letters and other editing keys reach the field this way, and its change signal then updates
    // the query.
    default: return false;
    }
}

}  // namespace sorvane::panels
