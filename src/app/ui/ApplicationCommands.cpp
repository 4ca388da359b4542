/*
 * Registers the application's commands as GIO actions on the Gtk::Application and keeps the states
 * of the sidebar, appearance and content-width actions in step with what is in force. Handlers
 * that need a document window ask for the current one when they run, so a command follows the
 * focus. A choice goes to the window or the settings pusher first, and the action's state is then
 * read back from there. Added, removed and retitled windows mark the window list as stale, and one
 * idle callback rebuilds it. Callbacks that can outlive the object reach it through the shared
 * self_ pointer.
 */
#include "app/ui/ApplicationCommands.h"

#include "document/DocumentWindowController.h"
#include "document/DocumentWindowEditing.h"
#include "platform/log/Logger.h"
#include "preview/core/ContentWidthSetting.h"
#include "platform/windows/ActiveWindow.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace sorvane::app {

namespace {

const platform::Logger& commandsLog() {
    static const platform::Logger logger{platform::appSubsystem(), "commands"};
    return logger;
}

// Any visible mode other than files is reported as "outline". Without a window the state is empty,
// which matches none of the three choices, so no check mark shows.
Glib::ustring sidebarStateName(const document::DocumentWindowController* window) {
    if (!window) return "";
    const auto state = window->sidebarState();
    if (!state.visible) return "hidden";
    return state.mode == panels::SidebarMode::files ? "files" : "outline";
}

}  // namespace

// The application, the settings host and currentWindow are used while constructing, to register
// actions and read their first states, so they must work before this runs. The other window, panel
// and updater dependencies are looked at only when a command or a rebuild needs them.
ApplicationCommands::ApplicationCommands(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<ApplicationCommands*>(this)) {
    auto& app = *dependencies_.application;
    auto current = [this] { return dependencies_.currentWindow(); };

    add("check-for-updates", [this] { checkForUpdates(); });
    add("show-settings", [this] {
        if (dependencies_.showSettings) dependencies_.showSettings();
    });
    add("open-document", [this] {
        if (dependencies_.openDocument) dependencies_.openDocument();
    });
    add("search-for-document", [this, current] {
        if (auto window = current()) {
            window->searchForDocument();
        } else if (dependencies_.showRecentFilesPalette) {
            dependencies_.showRecentFilesPalette();
        }
    });
    // GIO turns away an activation whose parameter is not of the declared type before the handler
    // runs, so the cast to a 32-bit integer holds here.
    addWithParameter("find", Glib::VARIANT_TYPE_INT32, [current](const Glib::VariantBase& tag) {
        if (auto window = current()) {
            window->performFindAction(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(tag).get());
        }
    });
    add("toggle-sidebar", [this, current] {
        if (auto window = current()) window->toggleSidebarFromMenu();
        updateSidebarState();
    });
    // A choice other than the three names changes nothing. The state is read back in every case,
    // so without a window it becomes empty whatever was chosen.
    sidebar_ = addStateful("sidebar", sidebarStateName(current().get()), [this, current](const Glib::ustring& choice) {
        if (auto window = current()) {
            if (choice == "hidden") window->hideSidebar();
            else if (choice == "outline") window->showSidebar(panels::SidebarMode::outline);
            else if (choice == "files") window->showSidebar(panels::SidebarMode::files);
        }
        updateSidebarState();
    });
    appearance_ = addStateful("appearance", std::string(preview::rawValue(dependencies_.settings->pusher().currentAppearanceMode())),
                              [this](const Glib::ustring& choice) {
                                  dependencies_.settings->pusher().selectAppearanceMode(choice.raw());
                                  updateAppearanceState();
                              });
    contentWidth_ = addStateful("content-width", std::string(preview::rawValue(preview::currentContentWidth())),
                                [this](const Glib::ustring& choice) {
                                    dependencies_.settings->pusher().selectContentWidth(choice.raw());
                                    updateContentWidthState();
                                });
    add("show-whats-new", [this, current] {
        if (!dependencies_.showWhatsNewWindow) return;
        // The shared pointer is held in a local so that the parent window stays alive during the
        // call.
        auto window = current();
        dependencies_.showWhatsNewWindow(window ? &window->window() : nullptr);
    });
    add("toggle-edit-mode", [current] {
        if (auto window = current()) window->editing().session().toggleEditAction();
    });
    addWithParameter("format-markdown", Glib::VARIANT_TYPE_STRING, [current](const Glib::VariantBase& command) {
        if (auto window = current()) {
            window->editing().formatting().runEditorCommand(
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(command).get().raw());
        }
    });
    // The index counts in the order of allWindows(), the order in which rebuildWindowList() adds
    // its entries. With three windows, 2 presents the third, while 3 or -1 does nothing.
    addWithParameter("show-window", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& index) {
        const auto windows = dependencies_.allWindows();
        const gint32 i = Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(index).get();
        if (i >= 0 && std::size_t(i) < windows.size()) windows[std::size_t(i)]->present();
    });

    // This runs for every window the application gains, dialogs included. That costs at most a
    // rebuild, since the entries come from allWindows() and not from the window passed here.
    windowAdded_ = app.signal_window_added().connect([this](Gtk::Window* window) {
        // A window that shows another file sets its title again, also when
        // the name stays (GTK tells every setting), so this covers a file of
        // the same name in another folder too. The window may outlive the
        // commands.
        window->property_title().signal_changed().connect([weak = std::weak_ptr<ApplicationCommands*>(self_)] {
            // Both tests count: the lock fails once self_ is gone, and a null target means that
            // the destructor has already begun while something else still held the pointer.
            if (auto strong = weak.lock(); strong && *strong) (*strong)->windowListChanged();
        });
        windowListChanged();
    });
    windowRemoved_ = app.signal_window_removed().connect([this](Gtk::Window*) { windowListChanged(); });
}

// Clearing the shared target first turns title and idle callbacks still to come into no-ops. The
// application must still exist here, because its signals are disconnected and its actions removed.
ApplicationCommands::~ApplicationCommands() {
    *self_ = nullptr;
    windowAdded_.disconnect();
    windowRemoved_.disconnect();
    auto& app = *dependencies_.application;
    // This list must name every action the constructor adds. One left out would stay on the
    // application with a handler that still captures this object.
    for (const char* name : {"check-for-updates", "show-settings", "open-document", "search-for-document", "find",
                             "toggle-sidebar", "sidebar", "appearance", "content-width", "show-whats-new",
                             "toggle-edit-mode", "format-markdown", "show-window"}) {
        app.remove_action(name);
    }
}

void ApplicationCommands::add(const char* name, std::function<void()> run) {
    auto action = Gio::SimpleAction::create(name);
    action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase&) { run(); });
    dependencies_.application->add_action(action);
}

void ApplicationCommands::addWithParameter(const char* name, const Glib::VariantType& type,
                                           std::function<void(const Glib::VariantBase&)> run) {
    auto action = Gio::SimpleAction::create(name, type);
    action->signal_activate().connect([run = std::move(run)](const Glib::VariantBase& value) {
        if (value) run(value);
    });
    dependencies_.application->add_action(action);
}

Glib::RefPtr<Gio::SimpleAction> ApplicationCommands::addStateful(const char* name, const Glib::ustring& state,
                                                                 std::function<void(const Glib::ustring&)> chosen) {
    // The state changes only once the choice took effect (a preset that fixes
    // the appearance keeps it), so activation does not set it.
    auto action = Gio::SimpleAction::create(name, Glib::VARIANT_TYPE_STRING,
                                            Glib::Variant<Glib::ustring>::create(state));
    // With a handler connected, GIO leaves the state alone on activation. Without one it would
    // pass the parameter on as the new state, before the choice had been tried.
    action->signal_activate().connect([chosen = std::move(chosen)](const Glib::VariantBase& value) {
        if (!value) return;
        chosen(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
    });
    dependencies_.application->add_action(action);
    return action;
}

void ApplicationCommands::updateAppearanceState() {
    appearance_->set_state(Glib::Variant<Glib::ustring>::create(
        std::string(preview::rawValue(dependencies_.settings->pusher().currentAppearanceMode()))));
}

void ApplicationCommands::updateContentWidthState() {
    contentWidth_->set_state(
        Glib::Variant<Glib::ustring>::create(std::string(preview::rawValue(preview::currentContentWidth()))));
}

void ApplicationCommands::updateSidebarState() {
    sidebar_->set_state(Glib::Variant<Glib::ustring>::create(sidebarStateName(dependencies_.currentWindow().get())));
}

// The flag folds a burst into one rebuild: a window added and then titled in the same turn
// schedules a single idle callback. The flag is cleared before the rebuild, so a change reported
// during it schedules another.
void ApplicationCommands::windowListChanged() {
    if (windowListRebuildPending_) return;
    windowListRebuildPending_ = true;
    Glib::signal_idle().connect_once([weak = std::weak_ptr<ApplicationCommands*>(self_)] {
        auto strong = weak.lock();
        if (!strong || !*strong) return;
        (*strong)->windowListRebuildPending_ = false;
        (*strong)->rebuildWindowList();
    });
}

void ApplicationCommands::rebuildWindowList() {
    std::vector<WindowListMenu::Entry> entries;
    // The list is read afresh at each rebuild, so entries never have to be matched up with windows
    // that have closed.
    for (const auto& window : dependencies_.allWindows()) {
        entries.push_back({window->currentFileURL(), window->window().get_title()});
    }
    windowList_.rebuild(entries);
}

void ApplicationCommands::checkForUpdates() {
    if (!dependencies_.updater) return;
    // The result holds either an error, which is only logged, or the page to open.
    auto result = dependencies_.updater->checkForUpdates();
    if (auto* error = std::get_if<settings::UpdateCheckError>(&result)) {
        commandsLog().notice("Update check: {}", settings::message(*error));
        return;
    }
    const std::string& source = std::get<settings::UpdateCheck>(result).source;
    // The page comes from a setting: only a web address goes to the desktop.
    if (source.rfind("https://", 0) != 0) {
        commandsLog().notice("Update check: the update page is not an https address");
        return;
    }
    auto* active = platform::activeWindow(*dependencies_.application);
    // GTK accepts a null parent, so the page opens even when no window is active.
    gtk_show_uri(active ? active->gobj() : nullptr,
                 source.c_str(), GDK_CURRENT_TIME);
}

}  // namespace sorvane::app
