/*
 * Builds the sidebar's widgets and keeps them in step with the shared state. State signals post
 * jobs to the main loop, at most one pending of each kind: a tree rebuild, a selection sync or a
 * refresh of the header and footer. Clicks go the other way, from the selection model through
 * clickRow to the state, whose signals then bring the change back here. Since code and user move
 * the same selection and expanders, applyingState_ marks the changes made by code, and
 * highlighted_ tells a moved row from a clicked one. Expansion is remembered by node id, so it
 * survives rebuilds.
 */
#include "workspace/ui/window/WorkspaceSidebar.h"

#include "workspace/ui/window/WorkspaceSymbolIcons.h"
#include "workspace/ui/window/core/WorkspaceSidebarTexts.h"

#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

namespace sorvane::workspace {

// Wraps a node in a GObject, because a Gio::ListStore can hold nothing else. The shared pointer
// keeps the node alive as long as any row still refers to the item.
class WorkspaceSidebar::Item final : public Glib::Object {
public:
    static Glib::RefPtr<Item> create(std::shared_ptr<const SidebarNode> node)
    {
        return Glib::make_refptr_for_instance<Item>(new Item(std::move(node)));
    }
    std::shared_ptr<const SidebarNode> node;

private:
    explicit Item(std::shared_ptr<const SidebarNode> node) : Glib::ObjectBase(typeid(Item)), node(std::move(node)) {}
};

namespace {

void setAccessibleLabel(Gtk::Widget& widget, const char* label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

Gtk::Image* symbolImage(const std::string& symbol, const char* description)
{
    auto* image = Gtk::make_managed<Gtk::Image>();
    const std::string icon = workspaceSymbolIconName(symbol);
    // A symbol without a mapped icon leaves the image blank, but the fixed 17 x 17 request below
    // still takes up its place, so titles stay aligned.
    if (!icon.empty()) image->set_from_icon_name(icon);
    image->set_pixel_size(17);
    image->set_size_request(17, 17);
    image->add_css_class("dim-label");
    setAccessibleLabel(*image, description);
    return image;
}

}  // namespace

template <class F>
void WorkspaceSidebar::post(F function)
{
    // The job holds only a weak pointer to self_, which the destructor resets. A job still queued
    // when the sidebar goes away therefore finds nothing to lock and does nothing.
    main_.post(concurrency::MainJob([weak = std::weak_ptr<WorkspaceSidebar*>(self_), function]() mutable {
        if (auto self = weak.lock()) function(**self);
    }));
}

WorkspaceSidebar::WorkspaceSidebar(std::shared_ptr<WorkspaceState> state, concurrency::MainLoop& main)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      state_(std::move(state)),
      main_(main),
      self_(std::make_shared<WorkspaceSidebar*>(this)),
      expandedIDs_(initialSidebarExpandedIDs())
{
    // The build steps must come before the first reload and frame update: reloadTree needs the
    // selection_ made by buildList, and updateFrame needs the summariesAction_ made by
    // buildHeader.
    set_name("workspace-sidebar");
    buildHeader();
    buildList();
    buildFooter();
    lastCollections_ = state_->organization.get().collections;
    reloadTree();

    auto& s = *state_;
    // The organization value can change without its collections changing. Comparing with the last
    // copy avoids a rebuild in that case.
    connections_.push_back(s.organization.changed().connect([this] {
        const auto& collections = state_->organization.get().collections;
        if (collections == lastCollections_) return;
        lastCollections_ = collections;
        scheduleReload();
    }));
    for (auto* signal : {&s.libraryTree.changed(), &s.usingSample.changed(), &s.starsImported.changed(),
                         &s.summariesVisible.changed(), &s.summaryTexts.changed(), &s.summaryWorking.changed()}) {
        connections_.push_back(signal->connect([this] { scheduleReload(); }));
    }
    // These signals move only the highlight, so the rows are kept. A signal may stand in several
    // groups: a route change posts both a selection sync and a frame update.
    for (auto* signal : {&s.selectedCollectionID.changed(), &s.route.changed(), &s.selectedID.changed()}) {
        connections_.push_back(signal->connect([this] { scheduleSelectionSync(); }));
    }
    for (auto* signal : {&s.route.changed(), &s.usingSample.changed(), &s.libraryTree.changed(),
                         &s.libraryPhase.changed(), &s.searchState.changed(), &s.summaryLibraryProgress.changed(),
                         &s.summariesVisible.changed(), &s.syncEnabledUI.changed()}) {
        connections_.push_back(signal->connect([this] {
            // The flag stays set until updateFrame clears it, so a burst of signals before the job
            // runs costs one update. That update reads the state afresh and so covers them all.
            if (framePending_) return;
            framePending_ = true;
            post([](WorkspaceSidebar& self) { self.updateFrame(); });
        }));
    }
    scheduleSelectionSync();
    updateFrame();
}

WorkspaceSidebar::~WorkspaceSidebar()
{
    // Resetting self_ disarms queued jobs. The connections must be cut by hand, since
    // sigc::connection does not disconnect when destroyed and the shared state may outlive this
    // widget, leaving handlers with a dangling this.
    self_.reset();
    for (auto& connection : connections_) connection.disconnect();
    for (auto& [item, connection] : rowConnections_) connection.disconnect();
}

// ---- Header and footer -------------------------------------------------------

void WorkspaceSidebar::buildHeader()
{
    header_.set_size_request(-1, 40);
    header_.set_margin_start(22);
    header_.set_margin_end(18);
    headerTitle_.add_css_class("dim-label");
    headerTitle_.add_css_class("workspace-sidebar-title");
    headerTitle_.set_hexpand(true);
    headerTitle_.set_halign(Gtk::Align::START);
    header_.append(headerTitle_);
    menuButton_.set_icon_name(workspaceSymbolIconName("ellipsis"));
    menuButton_.set_has_frame(false);
    menuButton_.set_tooltip_text("文件夹选项");
    setAccessibleLabel(menuButton_, "文件夹选项");
    menuButton_.set_valign(Gtk::Align::CENTER);
    header_.append(menuButton_);
    append(header_);

    actions_ = Gio::SimpleActionGroup::create();
    actions_->add_action("collections", [this] {
        if (state_->hasCurrentLibrarySession()) state_->route.set(WorkspaceRoute::collections);
    });
    // Activating this only asks the state to flip. With an activate handler connected the action
    // does not toggle itself; its check mark follows when updateFrame writes the state's value
    // back.
    summariesAction_ = actions_->add_action_bool("summaries-visible", [this] {
        state_->setSummariesVisible(!state_->summariesVisible.get());
    }, state_->summariesVisible.get());
    actions_->add_action("summary-settings", [this] { openSettings(WorkspaceSettingsPane::summaries); });
    actions_->add_action("open-folder", [this] { state_->chooseLibraryFolder(); });
    actions_->add_action("refresh", [this] { state_->library->refresh(); });
    actions_->add_action("import-stars", [this] { openSettings(WorkspaceSettingsPane::stars); });
    actions_->add_action("restore", [this] {
        state_->sheet.set(WorkspaceSheet::restore);
        if (state_->onSheet) state_->onSheet(WorkspaceSheet::restore);
    });
    // The group name is the prefix of the menu's action names, as in "sidebar.refresh"; the two
    // must stay equal or the entries go insensitive.
    insert_action_group("sidebar", actions_);
    headerMenu_ = Gio::Menu::create();
    menuButton_.set_menu_model(headerMenu_);
    showsCollectionsItem_ = !state_->usingSample.get();
    rebuildHeaderMenu();
}

void WorkspaceSidebar::rebuildHeaderMenu()
{
    // The same Gio::Menu is emptied and refilled, so the menu button keeps its model. The first
    // section has three entries with the collections item and two without it.
    headerMenu_->remove_all();
    auto first = Gio::Menu::create();
    if (showsCollectionsItem_) first->append("智能集合…", "sidebar.collections");
    first->append("显示中文概述", "sidebar.summaries-visible");
    first->append("设置中文概述…", "sidebar.summary-settings");
    auto second = Gio::Menu::create();
    second->append("打开其他文件夹…", "sidebar.open-folder");
    second->append("刷新资料库", "sidebar.refresh");
    second->append("导入 GitHub 收藏…", "sidebar.import-stars");
    second->append("从云端打开…", "sidebar.restore");
    headerMenu_->append_section(first);
    headerMenu_->append_section(second);
}

void WorkspaceSidebar::openSettings(WorkspaceSettingsPane pane)
{
    // The pane is stored before the callback runs, so a callback that reads the state already
    // finds the new value. The callback may be unset.
    state_->settingsPane.set(pane);
    if (state_->onSettings) state_->onSettings(pane);
}

void WorkspaceSidebar::buildFooter()
{
    footer_.set_size_request(-1, 80);
    footer_.set_spacing(8);
    footer_.set_margin_start(18);
    footer_.set_margin_end(18);
    footer_.set_margin_bottom(14);
    footer_.set_valign(Gtk::Align::END);
    footer_.append(*Gtk::make_managed<Gtk::Separator>());

    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    status->add_css_class("workspace-sidebar-status");
    statusSymbol_.set_pixel_size(12);
    status->append(statusSymbol_);
    statusText_.set_hexpand(true);
    statusText_.set_halign(Gtk::Align::START);
    status->append(statusText_);
    status->append(countText_);
    // The casts give the braced list one element type; pointers to an image and to labels would
    // not deduce to a common one.
    for (Gtk::Widget* widget : {static_cast<Gtk::Widget*>(&statusSymbol_), static_cast<Gtk::Widget*>(&statusText_),
                                static_cast<Gtk::Widget*>(&countText_)}) {
        widget->add_css_class("dim-label");
    }
    footer_.append(*status);

    auto* sync = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* syncSymbol = Gtk::make_managed<Gtk::Image>();
    syncSymbol->set_from_icon_name(workspaceSymbolIconName("arrow.triangle.2.circlepath"));
    sync->append(*syncSymbol);
    auto* syncLabel = Gtk::make_managed<Gtk::Label>("云端同步");
    syncLabel->set_hexpand(true);
    syncLabel->set_halign(Gtk::Align::START);
    sync->append(*syncLabel);
    sync->append(syncText_);
    syncButton_.set_child(*sync);
    syncButton_.set_has_frame(false);
    syncButton_.add_css_class("workspace-sidebar-sync");
    syncButton_.signal_clicked().connect([this] { openSettings(WorkspaceSettingsPane::sync); });
    footer_.append(syncButton_);
    append(footer_);
}

void WorkspaceSidebar::updateFrame()
{
    // Cleared first, so a signal raised during the update can post another one.
    framePending_ = false;
    const auto inputs = SidebarFrameInputs::of(*state_);
    headerTitle_.set_text(sidebarHeaderTitle(inputs.route));
    const auto line = sidebarStatusLine(inputs);
    statusText_.set_text(line.text);
    statusSymbol_.set_from_icon_name(workspaceSymbolIconName(line.symbol));
    countText_.set_text(sidebarCountText(inputs));
    const bool syncEnabled = state_->settings.syncEnabled();
    syncText_.set_text(sidebarSyncText(syncEnabled));
    // The two classes exclude each other, so each branch removes the other's class before adding
    // its own.
    if (syncEnabled) {
        syncText_.remove_css_class("dim-label");
        syncText_.add_css_class("workspace-accent");
    } else {
        syncText_.remove_css_class("workspace-accent");
        syncText_.add_css_class("dim-label");
    }
    summariesAction_->change_state(state_->summariesVisible.get());
    // The item should show exactly when the sample is not in use, so equal values mean the menu is
    // out of date. For example, shown = true and usingSample = true gives shown = false and a
    // rebuild; shown = true and usingSample = false changes nothing.
    if (showsCollectionsItem_ == state_->usingSample.get()) {
        showsCollectionsItem_ = !state_->usingSample.get();
        rebuildHeaderMenu();
    }
}

// ---- Outline -------------------------------------------------------------------

void WorkspaceSidebar::buildList()
{
    auto factory = Gtk::SignalListItemFactory::create();
    // Setup makes only the expander, which is reused as the list item moves between rows. Bind
    // fills it with a cell for the current node and unbind empties it again.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        expander->set_indent_for_icon(true);
        item->set_child(*expander);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // The list's items are tree rows, and each tree row in turn holds the Item with the node,
        // so two casts are needed to reach it.
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        if (!row) return;
        auto entry = std::dynamic_pointer_cast<Item>(row->get_item());
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        if (!entry || !expander) return;
        const SidebarNode& node = *entry->node;
        expander->set_list_row(row);

        auto* cell = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
        // Height and summary are read from the state at bind time only. A later change of either
        // shows once the tree is reloaded and the row is bound again.
        cell->set_size_request(-1, sidebarRowHeight(node, *state_));
        auto* image = symbolImage(node.symbol, node.document ? "文档" : "文件夹");
        image->set_valign(sidebarSummaryShown(node, *state_) ? Gtk::Align::START : Gtk::Align::CENTER);
        image->set_margin_start(2);
        cell->append(*image);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        texts->set_hexpand(true);
        texts->set_valign(Gtk::Align::CENTER);
        auto* title = Gtk::make_managed<Gtk::Label>();
        title->set_text(node.title);
        // Titles are plain text, so characters such as & or < appear as they are.
        title->set_use_markup(false);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_halign(Gtk::Align::START);
        title->set_tooltip_text(node.title);
        title->add_css_class(node.document ? "workspace-sidebar-document" : "workspace-sidebar-folder");
        texts->append(*title);
        if (sidebarSummaryShown(node, *state_)) {
            auto* summary = Gtk::make_managed<Gtk::Label>();
            summary->set_text(node.document->summary);
            // The two-line limit takes effect only together with wrapping and ellipsizing, so
            // these three settings belong together.
            summary->set_wrap(true);
            summary->set_lines(2);
            summary->set_ellipsize(Pango::EllipsizeMode::END);
            summary->set_halign(Gtk::Align::START);
            summary->set_xalign(0);
            summary->set_margin_end(12);
            summary->set_tooltip_text(node.document->summary);
            summary->add_css_class("dim-label");
            summary->add_css_class("workspace-sidebar-summary");
            texts->append(*summary);
        }
        cell->append(*texts);
        if (!node.count.empty()) {
            auto* count = Gtk::make_managed<Gtk::Label>(node.count);
            count->add_css_class("dim-label");
            count->add_css_class("workspace-sidebar-count");
            count->set_margin_end(8);
            cell->append(*count);
        }
        expander->set_child(*cell);

        // On a first bind the lookup creates an empty connection, and disconnecting that is
        // harmless. Otherwise it drops the handler of the row bound before.
        rowConnections_[item.get()].disconnect();
        // A RefPtr is made anew at each wrap, so a weak_ptr to this one would
        // expire with it at the end of the bind. The row itself sends the
        // notification, so it lives while the handler runs. A row whose
        // folder is being collapsed around it loses its item and reports
        // too, while the tree is half changed: that is no expansion.
        rowConnections_[item.get()] = row->property_expanded().signal_changed().connect([this, raw = row->gobj()] {
            // Passing true takes a reference of its own, so the wrapper does not release one that
            // belongs to the row.
            auto strong = Glib::wrap(raw, true);
            if (strong->get_item()) rowExpansionChanged(strong);
        });
    });
    // After unbind a row that has scrolled away no longer reports its expansion; setRowExpanded
    // makes up for that.
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto found = rowConnections_.find(item.get()); found != rowConnections_.end()) {
            found->second.disconnect();
            rowConnections_.erase(found);
        }
        if (auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child())) {
            expander->unset_child();
            expander->set_list_row({});
        }
    });
    // The map is keyed by the list item's address, so an entry must not outlast its item.
    factory->signal_teardown().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto found = rowConnections_.find(item.get()); found != rowConnections_.end()) {
            found->second.disconnect();
            rowConnections_.erase(found);
        }
    });

    selection_ = Gtk::SingleSelection::create();
    // Having no highlight is a valid state here. Autoselect would pick a row unasked, which the
    // handler below could take for a click, and unselect_all in syncSelection needs unselecting to
    // be allowed.
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    selection_->signal_selection_changed().connect([this](guint, guint) {
        // syncSelection and reloadTree also change the selection; without this guard their changes
        // would run as user clicks.
        if (applyingState_) return;
        const guint selected = selection_->get_selected();
        if (selected == GTK_INVALID_LIST_POSITION) return;
        // Rows moving under a kept highlight are no click.
        auto row = rowAt(selected);
        auto entry = row ? std::dynamic_pointer_cast<Item>(row->get_item()) : nullptr;
        if (!entry || entry->node.get() == highlighted_) return;
        clickRow(selected);
    });
    list_.set_model(selection_);
    list_.set_factory(factory);
    // Without keyboard focus the arrow keys cannot move the selection, which would count as a
    // click on every row passed.
    list_.set_focusable(false);
    list_.set_can_focus(false);
    list_.add_css_class("navigation-sidebar");
    scroller_.set_child(list_);
    // With no horizontal scrolling, rows are held to the column's width and long titles are
    // ellipsized.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_margin_top(10);
    append(scroller_);
}

Glib::RefPtr<Gio::ListStore<WorkspaceSidebar::Item>> WorkspaceSidebar::storeOf(const SidebarNodes& nodes)
{
    auto store = Gio::ListStore<Item>::create();
    std::vector<Glib::RefPtr<Item>> items;
    items.reserve(nodes.size());
    for (const auto& node : nodes) items.push_back(Item::create(node));
    // One splice sends a single change notification instead of one for each node.
    store->splice(0, 0, items);
    return store;
}

void WorkspaceSidebar::scheduleReload()
{
    // The triggers of one turn make one rebuild: summaries arrive one by one.
    if (reloadPending_) return;
    reloadPending_ = true;
    post([](WorkspaceSidebar& self) {
        // The flag falls before the rebuild, so a trigger raised while it runs schedules a new one
        // instead of being lost.
        self.reloadPending_ = false;
        self.reloadTree();
    });
}

void WorkspaceSidebar::scheduleSelectionSync()
{
    if (selectionSyncPending_) return;
    selectionSyncPending_ = true;
    post([](WorkspaceSidebar& self) {
        self.selectionSyncPending_ = false;
        self.syncSelection();
    });
}

void WorkspaceSidebar::reloadTree()
{
    ++rebuildCount_;
    roots_ = buildSidebarRoots(*state_);
    // Swapping the model and reopening folders emits selection and expansion signals. The flag
    // keeps them from being taken for clicks or written into expandedIDs_. Until syncSelection
    // runs, highlighted_ may still point to a node of the old tree; it is only compared, never
    // dereferenced.
    applyingState_ = true;
    // An empty result from the callback marks a row as not expandable. Passthrough is off, so the
    // model yields TreeListRow objects, which rowAt and bind rely on; autoexpand is off, so
    // expandRemembered alone decides what opens.
    tree_ = Gtk::TreeListModel::create(
        storeOf(roots_),
        [this](const Glib::RefPtr<Glib::ObjectBase>& object) -> Glib::RefPtr<Gio::ListModel> {
            auto entry = std::dynamic_pointer_cast<Item>(object);
            if (!entry || entry->node->children.empty()) return {};
            return storeOf(entry->node->children);
        },
        false, false);
    selection_->set_model(tree_);
    expandRemembered(0);
    applyingState_ = false;
    syncSelection();
}

Glib::RefPtr<Gtk::TreeListRow> WorkspaceSidebar::rowAt(guint position) const
{
    return tree_ ? tree_->get_row(position) : Glib::RefPtr<Gtk::TreeListRow>();
}

void WorkspaceSidebar::expandRemembered(guint from)
{
    // Rows are visited in order, so a parent is expanded before its
    // children appear behind it; stop at the first row outside the subtree.
    auto start = rowAt(from);
    // With from = 3 at depth 1, the walk ends at the first later row of depth 1 or 0. Starting
    // from 0 walks the whole tree, even when row 0 is the one just opened.
    const guint depth = start ? start->get_depth() : 0;
    const bool wholeTree = from == 0;
    const bool wasApplying = applyingState_;
    applyingState_ = true;
    // The item count is read again on each pass because expanding inserts rows. With roots A and
    // B, and A and its child folder A1 remembered, opening A at 0 raises the count from 2 to 3,
    // and A1 is then met at 1 and opened too.
    for (guint position = from; position < tree_->get_n_items(); ++position) {
        auto row = rowAt(position);
        if (!row) break;
        if (!wholeTree && position > from && row->get_depth() <= depth) break;
        auto entry = std::dynamic_pointer_cast<Item>(row->get_item());
        if (entry && !entry->node->children.empty() && expandedIDs_.contains(entry->node->id) &&
            !row->get_expanded()) {
            row->set_expanded(true);
        }
    }
    // Restores the caller's value rather than false: within reloadTree the flag must stay set
    // after this returns.
    applyingState_ = wasApplying;
}

void WorkspaceSidebar::rowExpansionChanged(const Glib::RefPtr<Gtk::TreeListRow>& row)
{
    if (applyingState_) return;
    auto entry = std::dynamic_pointer_cast<Item>(row->get_item());
    if (entry) {
        if (row->get_expanded()) {
            expandedIDs_.insert(entry->node->id);
            expandRemembered(row->get_position());
        } else {
            // Only this folder's id is dropped. Folders open inside it stay remembered, so
            // expanding it again reopens them through expandRemembered.
            expandedIDs_.erase(entry->node->id);
        }
    }
    // Opening or closing a folder shifts the rows and can show or hide the one that matches the
    // state, so the highlight is worked out again.
    syncSelection();
}

void WorkspaceSidebar::setRowExpanded(guint position, bool expanded)
{
    auto row = rowAt(position);
    if (!row || row->get_expanded() == expanded) return;
    row->set_expanded(expanded);
    // A bound row reports through its handler; any other is told here.
    auto entry = std::dynamic_pointer_cast<Item>(row->get_item());
    // If the handler has run, the id set already agrees with expanded and nothing more happens.
    // For an unbound row being opened the id is still absent, so false differs from true and the
    // change is recorded here.
    if (entry && expandedIDs_.contains(entry->node->id) != expanded) rowExpansionChanged(row);
}

std::vector<const SidebarNode*> WorkspaceSidebar::visibleNodes() const
{
    std::vector<const SidebarNode*> nodes;
    if (!tree_) return nodes;
    for (guint position = 0; position < tree_->get_n_items(); ++position) {
        auto row = rowAt(position);
        auto entry = row ? std::dynamic_pointer_cast<Item>(row->get_item()) : nullptr;
        // A row without a node still adds a null entry, so an index in this list equals the row's
        // position in the selection model. syncSelection depends on that.
        nodes.push_back(entry ? entry->node.get() : nullptr);
    }
    return nodes;
}

std::optional<std::size_t> WorkspaceSidebar::selectedPosition() const
{
    const guint selected = selection_->get_selected();
    if (selected == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return selected;
}

void WorkspaceSidebar::syncSelection()
{
    const auto row = sidebarSelectionRow(visibleNodes(), *state_);
    const bool wasApplying = applyingState_;
    applyingState_ = true;
    if (row) {
        selection_->set_selected(static_cast<guint>(*row));
        highlighted_ = visibleNodes()[*row];
    } else {
        selection_->unselect_all();
        highlighted_ = nullptr;
    }
    applyingState_ = wasApplying;
}

void WorkspaceSidebar::clickRow(std::size_t position)
{
    auto row = rowAt(static_cast<guint>(position));
    auto entry = row ? std::dynamic_pointer_cast<Item>(row->get_item()) : nullptr;
    if (!entry) return;
    auto node = entry->node;
    // Recorded before the click is carried out, so that a selection signal for this same node
    // during it is not handled as a second click.
    highlighted_ = node.get();
    const bool expanded = row->get_expanded();
    // Whether to expand is left to the callee, which gets the expansion as it was before the
    // click. Opening the row adds rows only after it, so position still names the same row.
    performSidebarClick(*state_, *node, expanded,
                        [this, position](bool expand) { setRowExpanded(static_cast<guint>(position), expand); });
    // A row that cannot be highlighted gives the highlight back at once.
    if (!sidebarRowSelectable(*node)) syncSelection();
}

}  // namespace sorvane::workspace
