/*
 * Builds the workspace window and keeps its widgets in step with the shared WorkspaceState. The
 * search field and the state's query update each other at once, while route and folder-name
 * changes are posted to the main loop. A new route goes through routeDidChange, which gets a set
 * of steps from workspaceRouteDidChange and applies them to the sidebar, toolbar, window size,
 * divider and focus. rebuildToolbar refills the header bar from a list of identifiers that
 * makeToolbarItem turns into widgets. Posted work holds the controller weakly, so it lapses once
 * the controller is destroyed.
 */
#include "workspace/ui/window/WorkspaceWindowController.h"

#include "document/popups/MonitorWorkArea.h"
#include "workspace/ui/content/WorkspaceReadingNavigation.h"
#include "workspace/ui/window/DetailColumnSlot.h"
#include "workspace/ui/window/WorkspaceSymbolIcons.h"
#include "workspace/ui/window/WorkspaceWindowResize.h"
#include "workspace/ui/window/WorkspaceWindowStyle.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>

namespace sorvane::workspace {

namespace {

void setAccessibleLabel(Gtk::Widget& widget, const char* label)
{
    // The C call takes a variable list of property and value pairs, and -1 ends it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

// Sidebar width limits: the minimum is also the sidebar's size request, and the paned position
// handler enforces both.
constexpr int kSidebarMinimum = 240;
constexpr int kSidebarMaximum = 480;

// An icon-only button shows no text, so the label serves as both tooltip and accessible name.
Gtk::Button* symbolButton(const char* symbol, const char* label, bool enabled)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(workspaceSymbolIconName(symbol));
    button->set_tooltip_text(label);
    setAccessibleLabel(*button, label);
    button->set_sensitive(enabled);
    return button;
}

// Return and the keypad's Enter are different key values but count as the same key here.
WorkspaceSearchKey searchKeyOf(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Up:
        return WorkspaceSearchKey::up;
    case GDK_KEY_Down:
        return WorkspaceSearchKey::down;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return WorkspaceSearchKey::enter;
    default:
        return WorkspaceSearchKey::other;
    }
}

}  // namespace

// Queues `function` for the main loop. The job holds only a weak reference to self_, which the
// destructor resets, so a job still waiting at that point finds nothing to lock and does nothing.
template <class F>
void WorkspaceWindowController::post(F function)
{
    main_.post(concurrency::MainJob([weak = std::weak_ptr<WorkspaceWindowController*>(self_), function]() mutable {
        if (auto self = weak.lock()) function(**self);
    }));
}

WorkspaceWindowController::WorkspaceWindowController(std::shared_ptr<WorkspaceState> state,
                                                     concurrency::MainLoop& main, Gtk::Application& application)
    : state_(std::move(state)), main_(main), self_(std::make_shared<WorkspaceWindowController*>(this))
{
    installWorkspaceWindowStyle();
    window_.set_title("Quarlo");
    window_.set_name("workspace-window");
    window_.set_hide_on_close(true);
    window_.set_size_request(900, 680);
    application.add_window(window_);

    // Sidebar and detail column; the sidebar starts collapsed.
    sidebar_ = Gtk::make_managed<WorkspaceSidebar>(state_, main_);
    sidebar_->set_size_request(kSidebarMinimum, -1);
    sidebar_->set_visible(false);
    paned_.set_start_child(*sidebar_);
    // Extra window width goes to the detail column, and the sidebar cannot be dragged below its
    // size request.
    paned_.set_resize_start_child(false);
    paned_.set_shrink_start_child(false);
    Gtk::Widget* detail = makeWorkspaceDetailColumn(state_, window_);
    detail->set_size_request(420, -1);
    paned_.set_end_child(*detail);
    paned_.set_shrink_end_child(false);
    // Setting the position from its own change handler runs the handler again, but the second run
    // finds a value already in range and stops. A divider dragged to 600 is put back to 480, one
    // at 200 goes to 240.
    paned_.property_position().signal_changed().connect([this] {
        const int position = paned_.get_position();
        const int clamped = std::clamp(position, kSidebarMinimum, kSidebarMaximum);
        if (clamped != position) paned_.set_position(clamped);
    });
    window_.set_child(paned_);

    // An empty title widget keeps the header bar from showing the window title in its centre; the
    // folder name appears through title_ instead.
    header_.set_title_widget(*Gtk::make_managed<Gtk::Box>());
    window_.set_titlebar(header_);
    title_.add_css_class("workspace-folder-title");
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    // Gtk::SearchEntry's own setter asks a GtkEntry, which a search entry is not.
    g_object_set(search_.gobj(), "placeholder-text", "搜索文件与内容", nullptr);
    search_.set_size_request(240, -1);
    search_.signal_changed().connect([this] {
        // set_text emits this signal before it returns, so the flag raised around the copy from
        // the state keeps that text from being written straight back to the query.
        if (copyingQuery_) return;
        state_->query.set(search_.get_text());
    });
    search_.signal_activate().connect([this] { state_->beginSearch(std::string(search_.get_text())); });

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees a key before the focused widget does; otherwise the
    // search field could consume Return or an arrow key first.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType modifiers) { return handleSearchKey(keyval, modifiers); },
        false);
    window_.add_controller(keys);
    // The history item's keys, wherever the focus is, while the item is
    // shown; the reader page answers them itself before they get here.
    auto history = Gtk::ShortcutController::create();
    const auto step = [this](const char* trigger, int offset) {
        return Gtk::Shortcut::create(
            Gtk::ShortcutTrigger::parse_string(trigger),
            Gtk::CallbackAction::create([this, offset](Gtk::Widget&, const Glib::VariantBase&) {
                // Returning false leaves the key unhandled, so it can go on to others when the
                // history item is not shown or there is no step in that direction.
                if (!navigation_ || !state_->canMoveInReadingHistory(offset)) return false;
                state_->moveInReadingHistory(offset);
                return true;
            }));
    };
    history->add_shortcut(step("<Control>bracketleft", -1));
    history->add_shortcut(step("<Control>bracketright", 1));
    window_.add_controller(history);
    window_.signal_hide().connect([this] {
        if (onClosed) onClosed();
    });

    rebuildToolbar();
    connections_.push_back(state_->route.changed().connect([this] {
        const WorkspaceRoute route = state_->route.get();
        // The comparison is made at once and the work later. Recording the route here, rather than
        // in the posted job, makes repeated notices of one route queue a single job.
        if (lastRoute_ == route) return;
        lastRoute_ = route;
        post([route](WorkspaceWindowController& self) { self.routeDidChange(route); });
    }));
    connections_.push_back(state_->folderName.changed().connect(
        [this] { post([](WorkspaceWindowController& self) { self.updateTitle(); }); }));
    connections_.push_back(state_->query.changed().connect([this] {
        // Text typed in the field comes back from the state equal and is left alone, since setting
        // it again would move the cursor.
        if (std::string(search_.get_text()) == state_->query.get()) return;
        copyingQuery_ = true;
        search_.set_text(state_->query.get());
        copyingQuery_ = false;
    }));
    // The subscriptions also deliver the values current now.
    lastRoute_ = state_->route.get();
    // Posted like later changes, so the first route is applied after construction, not during it.
    post([route = *lastRoute_](WorkspaceWindowController& self) { self.routeDidChange(route); });
    post([](WorkspaceWindowController& self) { self.updateTitle(); });
    search_.set_text(state_->query.get());

    fitContentSize(kWorkspaceStartSize);
    document::popups::placeWindow(window_, {kWorkspaceStartSize.width, kWorkspaceStartSize.height},
                                  [this](document::popups::PixelSize frame) {
                                      auto area = document::popups::monitorWorkArea(&window_);
                                      // Without a known work area the default point is returned.
                                      // Otherwise the window is centred: a midX of 960 and a frame
                                      // 1000 wide give x = 460.
                                      if (!area) return document::popups::PixelPoint{};
                                      return document::popups::PixelPoint{
                                          int(area->midX() - frame.width / 2.0), int(area->midY() - frame.height / 2.0)};
                                  });
}

WorkspaceWindowController::~WorkspaceWindowController()
{
    // The window hides as it goes; that is no closing by the user.
    onClosed = nullptr;
    // Queued jobs lapse from here on. The subscriptions must be cut as well, because their
    // callbacks capture this controller and the shared state may outlive it.
    self_.reset();
    for (auto& connection : connections_) connection.disconnect();
}

// When the monitor's work area is unknown, the sizing function receives no area to fit into.
void WorkspaceWindowController::fitContentSize(WorkspaceSize wanted)
{
    std::optional<WorkspaceSize> area;
    if (auto frame = document::popups::monitorWorkArea(&window_)) area = WorkspaceSize{int(frame->width), int(frame->height)};
    const WorkspaceSize size = fittedWorkspaceContentSize(wanted, area);
    resizeWorkspaceWindow(window_, size.width, size.height);
}

void WorkspaceWindowController::routeDidChange(WorkspaceRoute route)
{
    // A window not yet realized has no allocated width, so its default width stands in for the
    // decision about growing.
    std::optional<int> width;
    if (window_.get_realized()) {
        width = window_.get_width();
    } else {
        int height = 0;
        width = 0;
        window_.get_default_size(*width, height);
    }
    const WorkspaceRouteSteps steps = workspaceRouteDidChange(memory_, route, width);
    // The sidebar is switched before the toolbar is rebuilt, because a new toggle button takes its
    // initial state from the sidebar's visibility.
    sidebar_->set_visible(!steps.collapseSidebar);
    if (steps.rebuildToolbar) rebuildToolbar();
    if (steps.growWindow) {
        fitContentSize(kWorkspaceLibrarySize);
        const auto size = fittedWorkspaceContentSize(kWorkspaceLibrarySize, std::nullopt);
        document::popups::placeWindow(window_, {size.width, size.height}, [this](document::popups::PixelSize frame) {
            auto area = document::popups::monitorWorkArea(&window_);
            if (!area) return document::popups::PixelPoint{};
            return document::popups::PixelPoint{int(area->midX() - frame.width / 2.0),
                                                int(area->midY() - frame.height / 2.0)};
        });
    }
    // This position passes through the clamping handler too.
    if (steps.placeDivider) paned_.set_position(kInitialSidebarWidth);
    if (steps.releaseSearchFocus && searchFieldHasFocus()) window_.unset_focus();
    updateTitle();
}

bool WorkspaceWindowController::searchFieldHasFocus() const
{
    const Gtk::Widget* focus = window_.get_focus();
    // GtkSearchEntry keeps the keyboard focus on a text widget inside it, so comparing with
    // search_ alone would miss the usual case.
    return focus && (focus == &search_ || focus->is_ancestor(const_cast<Gtk::SearchEntry&>(search_)));
}

// Sorts the key, the modifiers and the focus into the terms of handleWorkspaceSearchKey, which
// decides whether the key is used. Shift is not in the mask, so Shift+Down counts as a plain Down.
bool WorkspaceWindowController::handleSearchKey(guint keyval, Gdk::ModifierType modifiers)
{
    const auto commandMask = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                             Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::META_MASK;
    const bool command = (modifiers & commandMask) != Gdk::ModifierType{};
    WorkspaceKeyFocus focus = WorkspaceKeyFocus::elsewhere;
    // The search field is tested first: its inner text widget is itself editable and would
    // otherwise be taken for a text editor.
    if (searchFieldHasFocus()) {
        focus = WorkspaceKeyFocus::searchField;
    } else if (Gtk::Widget* widget = window_.get_focus();
               widget && (GTK_IS_EDITABLE(widget->gobj()) || dynamic_cast<Gtk::TextView*>(widget))) {
        focus = WorkspaceKeyFocus::textEditor;
    }
    const bool handled = handleWorkspaceSearchKey(*state_, searchKeyOf(keyval), command, focus);
    // Moving through the list leaves the field, so Return then opens the entry.
    if (handled && focus == WorkspaceKeyFocus::searchField) window_.unset_focus();
    return handled;
}

void WorkspaceWindowController::focusSearch()
{
    state_->beginSearch();
    // If the search changes the route, the toolbar rebuild is posted as well, and focus taken
    // before it would be lost when search_ leaves the header.
    post([](WorkspaceWindowController& self) {
        self.search_.grab_focus();
        self.search_.select_region(0, -1);
    });
}

void WorkspaceWindowController::openSettings(WorkspaceSettingsPane pane)
{
    // The pane is stored before the callback runs, so a handler reading settingsPane finds the new
    // one.
    state_->settingsPane.set(pane);
    if (state_->onSettings) state_->onSettings(pane);
}

void WorkspaceWindowController::updateTitle() { title_.set_text(state_->folderName.get()); }

// Returns the widget for one identifier, or null for one it does not know, which rebuildToolbar
// skips. The title and the search field are members used again in each rebuild; the other items
// are made anew.
Gtk::Widget* WorkspaceWindowController::makeToolbarItem(const std::string& identifier)
{
    if (identifier == kToolbarToggleSidebar) {
        auto* toggle = Gtk::make_managed<Gtk::ToggleButton>();
        toggle->set_icon_name(workspaceSymbolIconName("sidebar.left"));
        toggle->set_tooltip_text("显示或隐藏边栏");
        // Set before the handler is connected, so showing the current state does not itself change
        // the sidebar.
        toggle->set_active(sidebar_->get_visible());
        toggle->signal_toggled().connect([this, toggle] { sidebar_->set_visible(toggle->get_active()); });
        return toggle;
    }
    if (identifier == kToolbarTitle) return &title_;
    if (identifier == kToolbarSidebarSeparator) return Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
    if (identifier == kToolbarSearch) return &search_;
    if (identifier == kToolbarNavigation) {
        auto* navigation = Gtk::make_managed<ui::WorkspaceReadingNavigation>(state_);
        navigation->set_name(kToolbarNavigation);
        setAccessibleLabel(*navigation, "阅读历史");
        // A borrowed pointer, which also tells the history shortcuts that the item is shown;
        // rebuildToolbar clears it.
        navigation_ = navigation;
        return navigation;
    }
    if (identifier == kToolbarSettings) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(workspaceSymbolIconName("gearshape"));
        content->append(*image);
        content->append(*Gtk::make_managed<Gtk::Label>("设置"));
        button->set_child(*content);
        button->set_tooltip_text("设置（Ctrl+,）");
        setAccessibleLabel(*button, "设置");
        button->signal_clicked().connect([this] { openSettings(WorkspaceSettingsPane::search); });
        return button;
    }
    if (identifier == kToolbarReading) {
        auto* button = symbolButton("book", "使用指南", true);
        button->signal_clicked().connect([this] {
            // The state is told of the coming route while the old one is still current.
            state_->routeWillChange(WorkspaceRoute::guide);
            state_->route.set(WorkspaceRoute::guide);
        });
        return button;
    }
    if (identifier == kToolbarAppearance) {
        auto* button = symbolButton("textformat.size", "阅读外观", true);
        button->signal_clicked().connect([this] { openSettings(WorkspaceSettingsPane::general); });
        return button;
    }
    if (identifier == kToolbarInfo) {
        auto* button = symbolButton("info.circle", "文档信息", true);
        button->signal_clicked().connect([this] { state_->notice.set(state_->selectedDocument().infoText()); });
        return button;
    }
    // Share and edit are insensitive placeholders without a click handler.
    if (identifier == kToolbarShare) return symbolButton("square.and.arrow.up", "分享（后续接入）", false);
    if (identifier == kToolbarEdit) return symbolButton("square.and.pencil", "编辑（后续接入）", false);
    return nullptr;
}

void WorkspaceWindowController::rebuildToolbar()
{
    // The old items must leave first: search_ and title_ cannot be packed again while they have a
    // parent. Managed items are destroyed once the header lets go of them, which is why
    // navigation_ is cleared before new items are made.
    for (Gtk::Widget* item : headerItems_) header_.remove(*item);
    headerItems_.clear();
    navigation_ = nullptr;
    toolbarIdentifiers_ = workspaceToolbarIdentifiers(state_->route.get(), memory_.wasSearch);
    // Items before the flexible space sit at the start, the others at the end.
    const auto flexible = std::find(toolbarIdentifiers_.begin(), toolbarIdentifiers_.end(), kToolbarFlexibleSpace);
    for (auto it = toolbarIdentifiers_.begin(); it != flexible; ++it) {
        if (Gtk::Widget* item = makeToolbarItem(*it)) {
            header_.pack_start(*item);
            headerItems_.push_back(item);
        }
    }
    // Without a flexible space everything is already at the start, and flexible + 1 below would
    // step past the end of the list.
    if (flexible == toolbarIdentifiers_.end()) return;
    // pack_end puts each new item to the left of the earlier ones, so walking backwards keeps the
    // listed order. For {title, space, share, edit}, edit is packed first at the far end, then
    // share beside it, and the loop stops before the space.
    for (auto it = toolbarIdentifiers_.rbegin(); it.base() != flexible + 1; ++it) {
        if (Gtk::Widget* item = makeToolbarItem(*it)) {
            header_.pack_end(*item);
            headerItems_.push_back(item);
        }
    }
}

}  // namespace sorvane::workspace
