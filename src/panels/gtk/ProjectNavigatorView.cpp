/*
 * Shows a project folder as an expandable list and keeps it in step with the disk. Each reload or
 * new root replaces the whole list model through rebuild, which makes Row items around the nodes
 * of tree_ and opens folders by path. When the model asks for a folder's children, a fresh choice
 * of watched folders is scheduled; a watcher's report comes back as reload. marked_ decides the
 * highlight, which is put on when a widget is bound and again by refreshMarks, while currentFile_
 * holds what the host last set.
 */
#include "panels/gtk/ProjectNavigatorView.h"

#include "panels/gtk/PanelStyle.h"
#include "panels/navigator/NavigatorMenu.h"
#include "platform/reveal/RevealInFileManager.h"

#include <giomm/file.h>
#include <giomm/liststore.h>
#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treeexpander.h>

namespace sorvane::panels {

namespace fs = std::filesystem;

// Wraps a tree node without owning it: tree_ does, so rows must be replaced whenever tree_ drops
// or relists its nodes.
class ProjectNavigatorView::Row : public Glib::Object {
public:
    static Glib::RefPtr<Row> create(ProjectTree::Node* node)
    {
        return Glib::make_refptr_for_instance<Row>(new Row(node));
    }
    ProjectTree::Node* node() const { return node_; }

protected:
    explicit Row(ProjectTree::Node* node) : Glib::ObjectBase(typeid(Row)), node_(node) {}

private:
    ProjectTree::Node* node_;
};

namespace {

void readWithGio(const fs::path& file, std::function<void(std::optional<std::string>)> done)
{
    auto gfile = Gio::File::create_for_path(file.string());
    gfile->load_contents_async([gfile, done = std::move(done)](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            char* contents = nullptr;
            gsize length = 0;
            std::string etag;
            gfile->load_contents_finish(result, contents, length, etag);
            std::string text(contents, length);
            g_free(contents);
            // Given an explicit length, the check also fails on a zero byte inside the text, so
            // such a file counts as unreadable.
            if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return done(std::nullopt);
            done(std::move(text));
        } catch (const Glib::Error&) {
            done(std::nullopt);
        }
    });
}

}  // namespace

ProjectNavigatorView::ProjectNavigatorView(concurrency::Clock& clock)
    : Gtk::Box(Gtk::Orientation::VERTICAL), watchers_(clock, [this] { reload(); }), readFile_(readWithGio)
{
    installPanelStyle();
    add_css_class("project-navigator");
    set_focusable(false);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        expander->set_child(*label);
        item->set_child(*expander);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(item->get_child());
        auto listRow = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
        auto row = listRow ? std::dynamic_pointer_cast<Row>(listRow->get_item()) : nullptr;
        if (!expander || !row) return;
        expander->set_list_row(listRow);
        dynamic_cast<Gtk::Label*>(expander->get_child())->set_text(displayName(row->node()->entry.path.filename().string()));
        bound_[expander] = row;
        // Widgets are reused for other rows, so the class must be taken off as well as put on.
        if (marked_ == row->node()->entry.path) expander->add_css_class("outline-selected");
        else expander->remove_css_class("outline-selected");
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bound_.erase(item->get_child()); });
    list_.set_factory(factory);
    list_.set_single_click_activate(true);
    list_.set_can_focus(false);
    list_.add_css_class("navigation-sidebar");
    list_.signal_activate().connect([this](unsigned position) { activateRow(position); });

    auto gesture = Gtk::GestureClick::create();
    gesture->set_button(3);
    gesture->signal_pressed().connect([this](int, double x, double y) { showMenu(x, y); });
    list_.add_controller(gesture);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("copy", [this] { if (menuPath_) copyContents(*menuPath_); });
    actions->add_action("copy-path", [this] { if (menuPath_) copyPath(*menuPath_); });
    actions->add_action("reveal", [this] { if (menuPath_) platform::revealInFileManager(*menuPath_); });
    actions->add_action("open-tab", [this] {
        if (menuPath_ && onOpenInNewTab) onOpenInNewTab(*menuPath_);
    });
    actions->add_action("open-window", [this] {
        if (menuPath_ && onOpenInNewWindow) onOpenInNewWindow(*menuPath_);
    });
    insert_action_group("navigator", actions);
    menu_.set_parent(list_);
    menu_.set_has_arrow(false);

    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    scroller_.set_can_focus(false);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);
}

ProjectNavigatorView::~ProjectNavigatorView()
{
    *alive_ = false;
    // The rows unbind while this object's members still exist.
    gtk_list_view_set_model(list_.gobj(), nullptr);
    gtk_list_view_set_factory(list_.gobj(), nullptr);
    // This callback and the tick below capture this, so neither may still be pending once the
    // members go.
    syncIdle_.disconnect();
    if (scrollTick_) list_.remove_tick_callback(scrollTick_);
    watchers_.stopAll();
    // The popover was attached with set_parent, not as a managed child, so it has to be detached
    // before list_ is destroyed.
    menu_.unparent();
}

void ProjectNavigatorView::setRoot(const std::optional<fs::path>& folder)
{
    watchers_.stopAll();
    // currentFile_ stays set, but no row is marked until setCurrentFile runs again or a folder is
    // clicked.
    marked_.reset();
    tree_.setRoot(folder);
    rebuild({});
}

void ProjectNavigatorView::rebuild(const std::set<fs::path>& expanded)
{
    bound_.clear();
    // A scroll on its way waits for the new rows.
    framesBeforeScroll_ = 1;
    auto roots = Gio::ListStore<Row>::create();
    if (tree_.root()) roots->append(Row::create(tree_.root()));
    // With passthrough off the model wraps each Row in a TreeListRow, hence the two-step casts;
    // with autoexpand off folders start closed.
    model_ = Gtk::TreeListModel::create(
        roots,
        [this](const Glib::RefPtr<Glib::ObjectBase>& item) -> Glib::RefPtr<Gio::ListModel> {
            auto row = std::dynamic_pointer_cast<Row>(item);
            if (!row || !row->node()->entry.isDirectory) return nullptr;
            const auto& children = row->node()->children();
            scheduleWatcherSync();
            if (children.empty()) return nullptr;
            auto store = Gio::ListStore<Row>::create();
            for (const auto& child : children) store->append(Row::create(child.get()));
            return store;
        },
        false, false);
    selection_ = Gtk::NoSelection::create(model_);
    list_.set_model(selection_);
    // Open the root, then every folder that was open, top down.
    for (unsigned i = 0; i < model_->get_n_items(); ++i) {
        // The item count is read again on each turn because opening a row inserts its children
        // right after it: a root with two entries takes the count from 1 to 3, and the loop then
        // visits both, opening them in turn if listed.
        auto listRow = model_->get_row(i);
        auto row = listRow ? std::dynamic_pointer_cast<Row>(listRow->get_item()) : nullptr;
        if (row && (i == 0 || expanded.contains(row->node()->entry.path))) listRow->set_expanded(true);
    }
    scheduleWatcherSync();
}

// Sees only the rows the model shows, so a folder inside a closed one is left out.
std::set<fs::path> ProjectNavigatorView::expandedFolders() const
{
    std::set<fs::path> out;
    for (unsigned i = 0; model_ && i < model_->get_n_items(); ++i) {
        auto listRow = model_->get_row(i);
        auto row = listRow ? std::dynamic_pointer_cast<Row>(listRow->get_item()) : nullptr;
        if (row && listRow->get_expanded()) out.insert(row->node()->entry.path);
    }
    return out;
}

void ProjectNavigatorView::reload()
{
    // Must come first: the rows reach their paths through nodes that the next call may discard.
    const std::set<fs::path> expanded = expandedFolders();
    tree_.invalidateLoadedChildren();
    rebuild(expanded);
    // The marked folder or file may be gone; the current file stays the
    // current file either way.
    if (marked_ && !rowOf(*marked_)) marked_ = currentFile_ && rowOf(*currentFile_) ? currentFile_ : std::nullopt;
    // Rows bound during rebuild were styled with the mark from before the check above.
    refreshMarks();
}

void ProjectNavigatorView::scheduleWatcherSync()
{
    // Several requests in a row fold into one pending sync, which reads the wanted folders only
    // when it runs.
    if (syncIdle_.connected()) return;
    syncIdle_ = Glib::signal_idle().connect([this] {
        watchers_.sync(tree_.wantedFolders());
        return false;
    });
}

void ProjectNavigatorView::setCurrentFile(const std::optional<fs::path>& file)
{
    const auto previous = currentFile_;
    // Paths are compared as plain values with the tree's entries, so relative parts have to go:
    // with /work as the working directory, docs/../a.md becomes /work/a.md.
    currentFile_ = file ? std::optional<fs::path>(fs::absolute(*file).lexically_normal()) : std::nullopt;
    if (!currentFile_ || !tree_.root()) {
        marked_.reset();
        refreshMarks();
        return;
    }
    auto path = tree_.pathTo(*currentFile_);
    // A file the tree does not know yet (just made, say) is looked for once
    // more in a tree listed afresh. The same file shown again (a new text of
    // it, every few keystrokes while editing) is not: it is outside the tree
    // or not listed in it, and a change on disk reloads the tree anyway.
    if (!path && currentFile_ != previous) {
        reload();
        path = tree_.pathTo(*currentFile_);
    }
    if (!path || path->empty()) {
        marked_.reset();
        refreshMarks();
        return;
    }
    // Open the folders on the way, top down: each opening lists the rows of
    // the next one.
    for (std::size_t i = 0; i + 1 < path->size(); ++i) {
        // The last element, the target itself, is not opened: for root, docs, a.md only root and
        // docs are. Positions are looked up afresh since an opening shifts the rows below it.
        const auto position = rowOf((*path)[i]->entry.path);
        if (position) model_->get_row(*position)->set_expanded(true);
    }
    if (const auto position = rowOf(*currentFile_)) {
        marked_ = currentFile_;
        scrollToCurrentFile();
    }
    refreshMarks();
}

void ProjectNavigatorView::scrollToCurrentFile()
{
    // A list scrolled before it has laid out rows of its model (no size yet,
    // or a model just given) keeps a place that a big folder opened above it
    // later pushes out of sight: the list then draws no rows at all until it
    // is scrolled by hand. The scroll waits for a frame laid out with rows.
    framesBeforeScroll_ = 1;
    if (scrollTick_) return;
    scrollTick_ = list_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (list_.get_height() <= 0) return true;
        // With the count at 1, the first frame that finds the list with a height only lowers it to
        // 0; the next one scrolls.
        if (framesBeforeScroll_ > 0) {
            --framesBeforeScroll_;
            return true;
        }
        // Returning false removes the callback, so its id must be cleared, or the destructor would
        // remove it again and later scrolls would not start.
        scrollTick_ = 0;
        // A folder clicked in the meantime holds the mark, and then the list is left where the
        // user has it.
        if (currentFile_ && marked_ == currentFile_) {
            if (const auto position = rowOf(*currentFile_))
                gtk_widget_activate_action(GTK_WIDGET(list_.gobj()), "list.scroll-to-item", "u", *position);
        }
        return false;
    });
}

void ProjectNavigatorView::refreshMarks()
{
    // Rows without a widget are not listed here; they get their look when bound.
    for (auto& [widget, row] : bound_) {
        if (marked_ == row->node()->entry.path) widget->add_css_class("outline-selected");
        else widget->remove_css_class("outline-selected");
    }
}

Glib::RefPtr<ProjectNavigatorView::Row> ProjectNavigatorView::rowAt(unsigned position) const
{
    if (!model_ || position >= model_->get_n_items()) return nullptr;
    auto listRow = model_->get_row(position);
    return listRow ? std::dynamic_pointer_cast<Row>(listRow->get_item()) : nullptr;
}

std::optional<unsigned> ProjectNavigatorView::rowOf(const fs::path& path) const
{
    for (unsigned i = 0; model_ && i < model_->get_n_items(); ++i) {
        auto row = rowAt(i);
        if (row && row->node()->entry.path == path) return i;
    }
    return std::nullopt;
}

void ProjectNavigatorView::activateRow(unsigned position)
{
    auto row = rowAt(position);
    if (!row) return;
    const ProjectEntry& entry = row->node()->entry;
    if (entry.isDirectory) {
        auto listRow = model_->get_row(position);
        listRow->set_expanded(!listRow->get_expanded());
        // Only the highlight moves to the folder; currentFile_ stays, so reload can fall back to
        // it.
        marked_ = entry.path;
        refreshMarks();
        return;
    }
    // The current file is not reported again, even while a folder is marked. Nor is a file marked
    // here: its mark comes with setCurrentFile.
    if (entry.path == currentFile_) return;
    if (onSelectFile) onSelectFile(entry.path);
}

Glib::RefPtr<Gio::Menu> ProjectNavigatorView::menuFor(unsigned position)
{
    auto row = rowAt(position);
    if (!row) return nullptr;
    // The menu's actions read this path when they run, so building a menu also aims them at this
    // row.
    menuPath_ = row->node()->entry.path;
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const NavigatorMenuEntry& entry : navigatorMenuEntries(row->node()->entry.isDirectory)) {
        // An entry without an action is a separator that closes the section: two items, a
        // separator and one item give sections of two and one.
        if (entry.action.empty()) {
            menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(entry.title, entry.action);
        // The host's items for a file follow its new tab and window items.
        if (entry.action == "navigator.open-window" && fileMenuExtras) {
            if (auto extras = fileMenuExtras(*menuPath_)) {
                for (int index = 0; index < extras->get_n_items(); ++index)
                    section->append_item(Glib::wrap(g_menu_item_new_from_model(extras->gobj(), index)));
            }
        }
    }
    menu->append_section(section);
    return menu;
}

void ProjectNavigatorView::showMenu(double x, double y)
{
    // pick returns the innermost widget, often the label; the walk up ends at the expander that
    // bound_ knows, or at nothing when the click missed the rows.
    Gtk::Widget* picked = list_.pick(x, y);
    while (picked && !bound_.contains(picked)) picked = picked->get_parent();
    if (!picked) return;
    const auto position = rowOf(bound_[picked]->node()->entry.path);
    if (!position) return;
    menu_.set_menu_model(menuFor(*position));
    Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
    menu_.set_pointing_to(at);
    menu_.popup();
}

void ProjectNavigatorView::copyContents(const fs::path& file)
{
    const std::uint64_t request = copies_.begin();
    std::weak_ptr<bool> alive = alive_;
    readFile_(file, [this, alive, request](std::optional<std::string> text) {
        const auto living = alive.lock();
        // The living check comes before copies_ is touched, since the view may be gone by the time
        // the answer arrives. If a is copied and then b, a late answer for a is dropped and the
        // clipboard keeps b.
        if (!living || !*living || !text || !copies_.isNewest(request)) return;
        get_clipboard()->set_text(*text);
    });
}

void ProjectNavigatorView::copyPath(const fs::path& path)
{
    copies_.begin();  // a pending Copy must not overwrite this
    get_clipboard()->set_text(path.string());
}

}  // namespace sorvane::panels
