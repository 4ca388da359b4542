/*
 * Shows a document's metadata as lists of label and value rows on one tab and its front matter on
 * another. show() turns the metadata into row descriptions and compares them with the rows on
 * screen: with the same layout only the texts change, otherwise the lists are built anew. The
 * widgets belong to their GTK parents, while the view keeps plain pointers to them, so a rebuild
 * must drop both together. The file path has a row of its own that can expand, reveal the file and
 * open a menu. The controller at the end owns a view and keeps the last metadata given to it.
 */
#include "panels/gtk/InspectorView.h"

#include "platform/l10n/Localization.h"
#include "platform/reveal/RevealInFileManager.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>

#include <gtk/gtk.h>

namespace sorvane::panels {
namespace {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// Two row lists show the same rows when kinds and labels agree in order;
// then only the values change.
template <class Shown>
bool sameLayout(const std::vector<Shown>& shown, const std::vector<InspectorRow>& rows) {
    // The size test comes first because the loop uses one index for both lists.
    if (shown.size() != rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The kind matters as well as the label, since a path row is made of more widgets than a
        // plain one.
        if (shown[i].row.label != rows[i].label || shown[i].row.kind != rows[i].kind) return false;
    }
    return true;
}

Gtk::Label* valueLabel() {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class("dim-label");
    label->set_xalign(1);
    label->set_justify(Gtk::Justification::RIGHT);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A wrapping label asks for little width unless told how long a line
    // may grow; short values then stay on one line beside their label.
    label->set_max_width_chars(48);
    return label;
}

Gtk::ListBox* makeList() {
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->set_selection_mode(Gtk::SelectionMode::NONE);
    list->add_css_class("boxed-list");
    return list;
}

}  // namespace

std::string InspectorView::revealText() {
    // The catalogs key the item by its original text; untranslated, this
    // desktop's file manager is called Files.
    const std::string text = SV_L10N("Show in Finder", "Inspector reveal button tooltip");
    // Getting the key back is taken to mean that there is no translation, so a catalog that maps
    // the text to itself also ends up with "Show in Files".
    return text == "Show in Finder" ? std::string("Show in Files") : text;
}

InspectorView::InspectorView(InspectorFormat format)
    : Gtk::Box(Gtk::Orientation::VERTICAL), format_(std::move(format)) {
    add_css_class("inspector");
    // A default the owner may replace; reveal() also copes with an empty function.
    onReveal = [](const std::filesystem::path& file) { platform::revealInFileManager(file); };

    documentTab_.set_icon_name("text-x-generic-symbolic");
    propertiesTab_.set_icon_name("dialog-information-symbolic");
    setAccessibleLabel(documentTab_, SV_L10N("Document", "Inspector tab title"));
    setAccessibleLabel(propertiesTab_, SV_L10N("Properties", "Inspector tab title"));
    propertiesTab_.set_group(documentTab_);
    documentTab_.set_active(true);
    tabs_.add_css_class("linked");
    setAccessibleLabel(tabs_, SV_L10N("Inspector tab", "Inspector tab picker accessibility label"));
    tabs_.append(documentTab_);
    tabs_.append(propertiesTab_);
    tabs_.set_halign(Gtk::Align::CENTER);
    tabs_.set_margin_start(12);
    tabs_.set_margin_end(12);
    tabs_.set_margin_top(10);
    tabs_.set_margin_bottom(6);
    documentTab_.signal_toggled().connect([this] {
        // Switching tabs toggles both buttons; the one going off must not choose a page.
        if (documentTab_.get_active()) stack_.set_visible_child("document");
    });
    propertiesTab_.signal_toggled().connect([this] {
        if (propertiesTab_.get_active()) stack_.set_visible_child("properties");
    });
    append(tabs_);

    for (auto* box : {&documentBox_, &propertiesBox_}) {
        box->set_margin_start(12);
        box->set_margin_end(12);
        box->set_margin_top(6);
        box->set_margin_bottom(12);
    }
    documentScroller_.set_child(documentBox_);
    // Without horizontal scrolling the rows are held to the panel's width, which makes long values
    // wrap.
    documentScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    propertiesScroller_.set_child(propertiesBox_);
    propertiesScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    noFrontmatter_.set_text(SV_L10N("No frontmatter", "Inspector empty frontmatter message"));
    noFrontmatter_.add_css_class("dim-label");
    noFrontmatter_.set_hexpand(true);
    noFrontmatter_.set_vexpand(true);
    noFrontmatter_.set_halign(Gtk::Align::CENTER);
    noFrontmatter_.set_valign(Gtk::Align::CENTER);
    propertiesBox_.append(noFrontmatter_);
    stack_.add(documentScroller_, "document");
    stack_.add(propertiesScroller_, "properties");
    stack_.set_visible_child("document");
    stack_.set_vexpand(true);
    append(stack_);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("copy-path", [this] { copyPath(); });
    actions->add_action("reveal", [this] { reveal(); });
    // The menu items name their actions with this prefix. The popover is parented to this widget,
    // so the lookup finds the group here.
    insert_action_group("inspector", actions);
    auto menu = Gio::Menu::create();
    menu->append(SV_L10N("Copy Path", "Inspector context menu item"), "inspector.copy-path");
    menu->append(revealText(), "inspector.reveal");
    pathMenu_.set_menu_model(menu);
    pathMenu_.set_has_arrow(false);
    // A popover attached by set_parent() is not removed by its parent, so the destructor has to
    // unparent it.
    pathMenu_.set_parent(*this);

    // Fills the tabs from empty metadata, so the view has a defined state before the first
    // document arrives.
    show(DocumentMetadata{});
}

InspectorView::~InspectorView() { pathMenu_.unparent(); }

InspectorView::Tab InspectorView::tab() const {
    return propertiesTab_.get_active() ? Tab::properties : Tab::document;
}

void InspectorView::selectTab(Tab tab) {
    (tab == Tab::properties ? propertiesTab_ : documentTab_).set_active(true);
}

// Keeping the widgets when the layout is unchanged avoids tearing down the lists for a mere change
// of values, such as a new word count.
void InspectorView::show(const DocumentMetadata& metadata) {
    fileURL_ = metadata.fileURL;
    const auto sections = inspectorDocumentSections(metadata, format_);
    bool same = sections.size() == documentRows_.size();
    // Testing `same` first also keeps the index within documentRows_ when the number of sections
    // differs.
    for (std::size_t i = 0; same && i < sections.size(); ++i) same = sameLayout(documentRows_[i], sections[i]);
    if (same) {
        for (std::size_t i = 0; i < sections.size(); ++i) {
            for (std::size_t j = 0; j < sections[i].size(); ++j) {
                auto& shown = documentRows_[i][j];
                shown.row = sections[i][j];
                shown.value->set_text(shown.row.value);
                // Both forms of the path get the new text, whichever is visible, so expanding
                // later shows the current value.
                if (shown.wrappedValue) shown.wrappedValue->set_text(shown.row.value);
            }
        }
        // A path row goes together with a set fileURL, which is dereferenced here without a test.
        if (pathRow_) pathRow_->set_tooltip_text(metadata.fileURL->lexically_normal().string());
    } else {
        buildDocumentRows(sections);
    }

    const auto properties = inspectorPropertyRows(metadata);
    // Without front matter there is no list, so this test fails even for two empty sets of rows,
    // and the rebuild shows the message instead.
    if (propertiesList_ && sameLayout(propertyRows_, properties)) {
        for (std::size_t i = 0; i < properties.size(); ++i) {
            propertyRows_[i].row = properties[i];
            propertyRows_[i].value->set_text(properties[i].value);
        }
    } else {
        buildPropertyRows(properties);
    }
}

// Builds the widgets for one row and stores the pointers to its value labels in `shown`, through
// which later updates reach them. Path rows also set the view's pathRow_, revealButton_ and
// pathLine_.
Gtk::ListBoxRow* InspectorView::makeRow(ShownRow& shown) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* title = Gtk::make_managed<Gtk::Label>(shown.row.label);
    title->set_xalign(0);
    title->set_hexpand(true);
    title->set_valign(Gtk::Align::CENTER);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->append(*title);
    line->set_margin_start(10);
    line->set_margin_end(10);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    shown.value = valueLabel();
    shown.value->set_text(shown.row.value);
    if (shown.row.kind != InspectorRow::Kind::path) {
        line->append(*shown.value);
        row->set_child(*line);
        // Plain rows do not react to a click; just the path row is activatable and so can expand.
        row->set_activatable(false);
        return row;
    }

    // The path row: the display path on the title's line, cut at its end,
    // or wrapped on its own line below when expanded.
    shown.value->set_wrap(false);
    // Undoes the wrapping that valueLabel() sets up, because the collapsed path has to stay on one
    // line.
    shown.value->set_ellipsize(Pango::EllipsizeMode::END);
    shown.value->set_single_line_mode(true);
    shown.value->set_hexpand(true);
    line->append(*shown.value);
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name("go-next-symbolic");
    button->add_css_class("flat");
    button->add_css_class("circular");
    button->set_valign(Gtk::Align::CENTER);
    button->set_tooltip_text(revealText());
    setAccessibleLabel(*button, revealText());
    button->signal_clicked().connect([this] { reveal(); });
    line->append(*button);
    line->set_margin_bottom(0);
    // A second label with the same text; applyPathExpansion() shows one of the two and hides the
    // other.
    shown.wrappedValue = valueLabel();
    shown.wrappedValue->set_text(shown.row.value);
    shown.wrappedValue->set_halign(Gtk::Align::END);
    shown.wrappedValue->set_margin_start(10);
    shown.wrappedValue->set_margin_end(10);
    shown.wrappedValue->set_margin_bottom(8);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    column->append(*line);
    column->append(*shown.wrappedValue);
    row->set_child(*column);
    row->set_activatable(true);
    row->set_tooltip_text(shown.row.fullPath);
    auto menuClick = Gtk::GestureClick::create();
    menuClick->set_button(GDK_BUTTON_SECONDARY);
    menuClick->signal_pressed().connect([this, row](int, double x, double y) {
        double px = 0, py = 0;
        // The click is given in the row's coordinates, but the popover is parented to the whole
        // inspector. For a row 40 px down, a click at y 5 must open the menu at y 45.
        if (row->translate_coordinates(*this, x, y, px, py)) showPathMenu(px, py);
    });
    row->add_controller(menuClick);
    pathRow_ = row;
    revealButton_ = button;
    pathLine_ = line;
    return row;
}

void InspectorView::buildDocumentRows(const std::vector<std::vector<InspectorRow>>& sections) {
    // Removing a list destroys its managed rows and labels, so the pointers to them are cleared
    // right after, before anything can use them.
    for (auto* list : documentLists_) documentBox_.remove(*list);
    documentLists_.clear();
    documentRows_.clear();
    pathRow_ = nullptr;
    revealButton_ = nullptr;
    pathLine_ = nullptr;
    documentRows_.resize(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        auto* list = makeList();
        list->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
            // Compared at the time of the click, so the handler uses the path row of the latest
            // build.
            if (row && row == pathRow_) togglePathExpanded();
        });
        documentRows_[i].reserve(sections[i].size());
        for (const auto& row : sections[i]) {
            documentRows_[i].push_back({row});
            // The row is stored first because makeRow() writes the label pointers into the stored
            // element, not into a copy.
            list->append(*makeRow(documentRows_[i].back()));
        }
        documentBox_.append(*list);
        documentLists_.push_back(list);
    }
    // New rows start with both path labels visible. This hides one and carries the expanded state
    // over from the rows before.
    applyPathExpansion();
}

void InspectorView::buildPropertyRows(const std::vector<InspectorRow>& rows) {
    if (propertiesList_) propertiesBox_.remove(*propertiesList_);
    propertiesList_ = nullptr;
    propertyRows_.clear();
    // The message and the list take turns: the message shows exactly when there are no rows.
    noFrontmatter_.set_visible(rows.empty());
    if (rows.empty()) return;
    propertiesList_ = makeList();
    propertyRows_.reserve(rows.size());
    for (const auto& row : rows) {
        propertyRows_.push_back({row});
        propertiesList_->append(*makeRow(propertyRows_.back()));
    }
    propertiesBox_.append(*propertiesList_);
}

void InspectorView::togglePathExpanded() {
    pathExpanded_ = !pathExpanded_;
    applyPathExpansion();
}

void InspectorView::applyPathExpansion() {
    for (auto& section : documentRows_) {
        for (auto& shown : section) {
            // Rows without a second label are not path rows and stay as they are.
            if (!shown.wrappedValue) continue;
            shown.value->set_visible(!pathExpanded_);
            shown.wrappedValue->set_visible(pathExpanded_);
        }
    }
}

// Searches the rows of the selected tab only, so the same label can give another answer after a
// tab change. The text is read from the widget; of two rows with the same label the first counts.
std::optional<std::string> InspectorView::valueOf(const std::string& label) const {
    if (tab() == Tab::properties) {
        for (const auto& shown : propertyRows_) {
            if (shown.row.label == label) return shown.value->get_text();
        }
        return std::nullopt;
    }
    for (const auto& section : documentRows_) {
        for (const auto& shown : section) {
            if (shown.row.label == label) return shown.value->get_text();
        }
    }
    return std::nullopt;
}

// Covers the document tab's rows whichever tab is selected, section by section in the order shown.
std::vector<std::string> InspectorView::documentLabels() const {
    std::vector<std::string> labels;
    for (const auto& section : documentRows_) {
        for (const auto& shown : section) labels.push_back(shown.row.label);
    }
    return labels;
}

void InspectorView::copyPath() {
    if (!fileURL_) return;
    // Normalising works on the text alone, without looking at the disk: "/a/b/../c.md" is copied
    // as "/a/c.md".
    get_clipboard()->set_text(fileURL_->lexically_normal().string());
}

void InspectorView::reveal() {
    // Does nothing without a file; the button and the menu action both end up here.
    if (fileURL_ && onReveal) onReveal(*fileURL_);
}

void InspectorView::showPathMenu(double x, double y) {
    // The popover points at an area, so the click becomes a rectangle of one pixel, with its
    // fractions cut off.
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    pathMenu_.set_pointing_to(at);
    pathMenu_.popup();
}

InspectorViewController::InspectorViewController(InspectorFormat format)
    : view_(std::make_unique<InspectorView>(std::move(format))) {
    view_->set_vexpand(true);
}

void InspectorViewController::update(const DocumentMetadata& metadata) {
    // The view is fed from the stored copy, so what the controller holds and what is shown agree.
    metadata_ = metadata;
    view_->show(metadata_);
}

}  // namespace sorvane::panels
