/*
 * A settings window with a searchable pane list on the left and the selected pane on the right.
 * The workspace state holds both the query and the selection: widgets only write to it, and its
 * change signals rebuild the list or swap the pane. Code elsewhere can therefore switch panes by
 * setting the same state. Pane widgets come from a map of factories and are built when first
 * needed. The first present also chooses a size and a position.
 */
#include "workspace/ui/settingswindow/WorkspaceSettingsWindow.h"

#include "workspace/ui/style/DisplayStyle.h"

#include "workspace/ui/settingswindow/SettingsWindowPlacement.h"
#include "workspace/ui/settingswindow/WorkspacePaneParts.h"
#include "workspace/ui/settingswindow/core/SettingsPaneCatalog.h"
#include "workspace/ui/settingswindow/core/SettingsWindowGeometry.h"

#include <algorithm>

#include <gdkmm/display.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::workspace::ui {

namespace {

constexpr const char* kWindowStyle = R"css(
.sv-settings-navigation { padding: 24px 12px; background-color: alpha(currentColor, 0.03); }
.sv-settings-navigation list { background: none; }
.sv-settings-navigation row { border-radius: 7px; padding: 0 10px; min-height: 39px; }
.sv-settings-navigation row.sv-selected { background-color: alpha(#006be6, 0.08); color: #006be6; }
.sv-settings-navigation row.sv-selected label { font-weight: 500; }
.sv-settings-content { padding: 30px 36px 24px 36px; }
.sv-settings-content-scroll { background-color: @theme_base_color; }
.sv-settings-header { font-size: 12px; padding: 0 10px 12px 10px; }
.sv-settings-footer { font-size: 11px; padding: 10px; }
.sv-settings-row-title { font-size: 13px; }
)css";

void installWindowStyle()
{
    // Stays false after a failed installation, so the next window tries again.
    static bool installed = false;
    if (!installed) installed = addStyleToDefaultDisplay(kWindowStyle);
}

}  // namespace

// The standard factories keep a reference to the appearance. The window holds a shared pointer to
// the same object, which keeps that reference valid; `appearance` must not be null.
WorkspaceSettingsWindow::WorkspaceSettingsWindow(std::shared_ptr<WorkspaceState> state,
                                                 std::shared_ptr<WorkspaceAppearance> appearance)
    : WorkspaceSettingsWindow(state, appearance, standardSettingsPaneFactories(*appearance))
{
}

// The steps at the end depend on the order here: the style classes, list and content area are set
// up before the first list and pane are put in. `state` must not be null.
WorkspaceSettingsWindow::WorkspaceSettingsWindow(std::shared_ptr<WorkspaceState> state,
                                                 std::shared_ptr<WorkspaceAppearance> appearance,
                                                 SettingsPaneFactories factories)
    : state_(std::move(state)), appearance_(std::move(appearance)), factories_(std::move(factories))
{
    installWorkspacePaneStyle();
    installWindowStyle();
    set_title("设置");
    // Closing only hides the window, so the pane on show and its local input are still there when
    // it is presented again.
    set_hide_on_close(true);
    set_default_size(kSettingsWindowWidth, kSettingsWindowHeight);
    set_size_request(kSettingsWindowMinimumWidth, kSettingsWindowMinimumHeight);

    // The title stays hidden; the header bar holds the search entry only.
    header_.set_title_widget(*Gtk::make_managed<Gtk::Box>());
    // Gtk::SearchEntry's own setter asks a GtkEntry, which a search entry is not.
    g_object_set(search_.gobj(), "placeholder-text", "搜索设置", nullptr);
    search_.set_size_request(220, -1);
    header_.pack_end(search_);
    set_titlebar(header_);
    // Every edit, at once (search-changed would wait); never written back.
    search_.signal_changed().connect([this] { state_->settingsQuery.set(search_.get_text()); });

    navigation_.add_css_class("sv-settings-navigation");
    navigation_.set_size_request(kSettingsPaneListMinimumWidth, -1);
    auto* heading = Gtk::make_managed<Gtk::Label>("应用设置");
    heading->add_css_class("sv-settings-header");
    heading->add_css_class("sv-secondary");
    heading->set_xalign(0);
    navigation_.append(*heading);
    // GTK's own selection is off; the highlight is a style class that follows the state, so it is
    // also right when the pane is changed from elsewhere.
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.set_activate_on_single_click(true);
    // Only writes the state. The handler on settingsPane then moves the highlight and swaps the
    // content.
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (auto found = rows_.find(row); found != rows_.end()) state_->settingsPane.set(found->second);
    });
    navigation_.append(list_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_vexpand(true);
    navigation_.append(*spacer);
    auto* footer = Gtk::make_managed<Gtk::Label>("配置真实生效并保存在本机");
    footer->add_css_class("sv-settings-footer");
    footer->add_css_class("sv-secondary");
    footer->set_xalign(0);
    navigation_.append(*footer);

    content_.add_css_class("sv-settings-content");
    content_.set_vexpand(true);
    contentScroll_.add_css_class("sv-settings-content-scroll");
    // Without horizontal scrolling the content has to fit the width, so its labels wrap and only
    // the height scrolls.
    contentScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    contentScroll_.set_child(content_);
    contentScroll_.set_size_request(kSettingsContentMinimumWidth, -1);
    contentScroll_.set_hexpand(true);

    split_.set_start_child(navigation_);
    split_.set_end_child(contentScroll_);
    // Extra window width goes to the content, and neither side may shrink below its minimum.
    split_.set_resize_start_child(false);
    split_.set_shrink_start_child(false);
    split_.set_shrink_end_child(false);
    split_.set_position(kSettingsPaneListMinimumWidth);
    // The list keeps between its minimum and maximum width wherever the
    // divider is dragged.
    split_.property_position().signal_changed().connect([this] {
        // Setting the position runs this handler again, and the comparison stops it there. If the
        // maximum were 300, a drag to 350 would set 300, and the second run would find nothing to
        // change.
        const int clamped = clampedPaneListWidth(split_.get_position());
        if (clamped != split_.get_position()) split_.set_position(clamped);
    });
    set_child(split_);

    // These handlers capture `this` while the state is shared and may outlive the window, so the
    // connections are kept for the destructor to cut.
    connections_.push_back(state_->settingsQuery.changed().connect([this] { rebuildList(); }));
    connections_.push_back(state_->settingsPane.changed().connect([this] {
        highlightSelection();
        showSelectedPane();
    }));
    rebuildList();
    showSelectedPane();
}

WorkspaceSettingsWindow::~WorkspaceSettingsWindow()
{
    for (auto& connection : connections_) connection.disconnect();
}

// Walks the list's children because rows_ is keyed by pointer and does not record the order on
// screen. A child that is not a known row is passed over.
std::vector<WorkspaceSettingsPane> WorkspaceSettingsWindow::listedPanes() const
{
    std::vector<WorkspaceSettingsPane> panes;
    for (auto* child = list_.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto found = rows_.find(dynamic_cast<Gtk::ListBoxRow*>(const_cast<Gtk::Widget*>(child)));
            found != rows_.end()) {
            panes.push_back(found->second);
        }
    }
    return panes;
}

void WorkspaceSettingsWindow::rebuildList()
{
    // Removing a managed row can destroy it, which leaves its key in rows_ dangling; the map is
    // cleared before anything looks rows up again.
    for (auto& [row, pane] : rows_) list_.remove(*row);
    rows_.clear();
    // The query filters only the list. If the selected pane does not match, no row is highlighted,
    // yet its content stays on the right.
    for (WorkspaceSettingsPane pane : settingsPanesMatching(state_->settingsQuery.get())) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name(std::string(settingsPaneIconName(pane)));
        icon->set_pixel_size(16);
        icon->set_size_request(19, -1);
        box->append(*icon);
        auto* title = Gtk::make_managed<Gtk::Label>(std::string(settingsPaneTitle(pane)));
        title->add_css_class("sv-settings-row-title");
        title->set_xalign(0);
        title->set_hexpand(true);
        box->append(*title);
        row->set_child(*box);
        row->set_name(std::string(rawValue(pane)));
        list_.append(*row);
        rows_.emplace(row, pane);
    }
    highlightSelection();
}

// Goes over every row, so the previous highlight is removed in the same pass that sets the new
// one.
void WorkspaceSettingsWindow::highlightSelection()
{
    for (auto& [row, pane] : rows_) {
        if (pane == state_->settingsPane.get()) {
            row->add_css_class("sv-selected");
        } else {
            row->remove_css_class("sv-selected");
        }
    }
}

void WorkspaceSettingsWindow::showSelectedPane()
{
    const WorkspaceSettingsPane wanted = state_->settingsPane.get();
    // The same pane again keeps its widget and what was typed into it.
    if (shownPane_ == wanted && shownWidget_) return;
    // Taking the old pane out drops the content's hold on it. The pointer is cleared at once, so
    // the early return below cannot leave it pointing at a removed widget.
    if (shownWidget_) content_.remove(*shownWidget_);
    shownWidget_ = nullptr;
    shownPane_ = wanted;
    const auto factory = factories_.find(wanted);
    // Covers a pane without an entry and an entry with an empty function. The content then stays
    // empty, and since shownWidget_ is null the next call tries again.
    if (factory == factories_.end() || !factory->second) return;
    shownWidget_ = factory->second(*state_);
    if (shownWidget_) content_.append(*shownWidget_);
}

// The first call sizes and places the window; later ones only bring it forward, so a size or
// position the user chose is kept. The placement comes before the base class call because its
// handler waits for the map which that call causes.
void WorkspaceSettingsWindow::present()
{
    if (!hasShown_) {
        hasShown_ = true;
        // Without any monitor to ask, an area of 1440 by 900 at the origin stands in.
        const WorkArea area = settingsWorkArea(*this).value_or(WorkArea{0, 0, 1440, 900});
        const SettingsWindowSize size = settingsWindowFirstSize(area.width, area.height);
        set_default_size(size.width, size.height);
        centreWindowWhenMapped(*this, area, size.width, size.height);
        fitContentOnFirstFrame(size.width, size.height);
    }
    Gtk::Window::present();
}

void WorkspaceSettingsWindow::fitContentOnFirstFrame(int width, int height)
{
    // GTK's default size counts the frame a window draws around itself
    // without a compositor; the size asked for is the content's, so the
    // first frame adds what the frame took.
    add_tick_callback([this, width, height](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Returning true keeps the callback for the next frame, until the window has a real size.
        if (get_width() <= 1 || get_height() <= 1) return true;
        // Asked for 1000 and given 948, the window lacks 52, so the default width becomes 1052. A
        // window larger than asked gives a negative difference, which the max turns into 0.
        const int extraWidth = width - get_width();
        const int extraHeight = height - get_height();
        if (extraWidth > 0 || extraHeight > 0) {
            set_default_size(width + std::max(extraWidth, 0), height + std::max(extraHeight, 0));
        }
        // Ends the callback after one correction, so later resizing by the user is left alone.
        return false;
    });
}

}  // namespace sorvane::workspace::ui
