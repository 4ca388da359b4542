/*
 * Ties the workspace state to its windows, sheets, notices and menu. The constructor makes the
 * state and the hosts that need no window; start() then makes the main window and installs the
 * hooks through which the state asks for settings, sheets and notices. Menu actions mostly change
 * the state first and then bring up a window, so the state remains the one source of what is
 * shown. Callbacks given to the state hold a weak pointer to self_, which the destructor resets to
 * cut them off.
 */
#include "workspace/ui/window/WorkspacePreviewApplication.h"

#include "workspace/ui/adapters/GtkFolderPicker.h"

#include "workspace/state/WorkspaceStateModelServices.h"
#include "workspace/ui/window/WorkspaceMainMenu.h"
#include "workspace/ui/window/WorkspaceStateSource.h"
#include "workspace/ui/window/core/WorkspaceLaunchActions.h"
#include "workspace/ui/window/core/WorkspaceMenuLayout.h"
#include "platform/windows/ActiveWindow.h"

#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtkmm/aboutdialog.h>

namespace sorvane::workspace {

namespace {

// The action name without its "app." prefix.
std::string localName(const char* action) { return std::string(action).substr(4); }

}  // namespace

// Relies on the declaration order of the members: options_ is parsed from dependencies_.arguments,
// so dependencies_ must be initialised first. self_ owns only a pointer to this controller, not
// the controller; its lifetime tells weak holders whether the controller still exists.
WorkspacePreviewApplication::WorkspacePreviewApplication(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      options_(WorkspaceLaunchOptions::parse(dependencies_.arguments)),
      self_(std::make_shared<WorkspacePreviewApplication*>(this))
{
    auto make = dependencies_.makeState ? dependencies_.makeState : makeProgramWorkspaceState;
    state_ = make(*dependencies_.main, options_);
    if (dependencies_.modelBridge) state_->modelServiceBridge = dependencies_.modelBridge();
    sheets_ = std::make_unique<WorkspaceSheetHost>(state_, *dependencies_.application);
    notices_ = std::make_unique<WorkspaceNoticeDialogs>(*dependencies_.application);
    // The application ends: its worker pool is joined next, before anything
    // is destroyed, and would wait for work of the state still running there.
    shutdown_ = dependencies_.application->signal_shutdown().connect([this] { state_->cancelRunningTasks(); });
}

// The order matters. The shutdown handler uses state_, so it goes first; resetting self_ then
// turns pending hooks and posted jobs into no-ops. The relay goes before the notices it feeds. The
// hooks are cleared because others may share the state and keep it alive. Sheets and notices can
// be transient for the workspace window, so they go before main_.
WorkspacePreviewApplication::~WorkspacePreviewApplication()
{
    shutdown_.disconnect();
    self_.reset();
    noticeRelay_.reset();
    if (state_) {
        state_->onSettings = nullptr;
        state_->onCloseSettings = nullptr;
        state_->onSheet = nullptr;
    }
    sheets_.reset();
    notices_.reset();
    modelServices_.reset();
    settings_.reset();
    main_.reset();
}

Gtk::Window* WorkspacePreviewApplication::activeWindow() const
{
    Gtk::Window* active = platform::activeWindow(*dependencies_.application);
    // A window that is merely hidden, such as the closed settings window, counts as no active
    // window.
    return active && active->get_visible() ? active : nullptr;
}

void WorkspacePreviewApplication::start()
{
    // main_ marks that the first start has happened; everything below runs once.
    if (main_) {
        showMainWindow();
        return;
    }
    main_ = std::make_unique<WorkspaceWindowController>(state_, *dependencies_.main, *dependencies_.application);
    main_->onClosed = [this] {
        if (dependencies_.windowClosed) dependencies_.windowClosed();
    };
    // The folder chooser stands over the workspace window from now on.
    if (auto picker = std::dynamic_pointer_cast<GtkFolderPicker>(state_->dependencies().folderPicker)) {
        picker->setParent(&main_->window());
    }

    std::weak_ptr<WorkspacePreviewApplication*> weak = self_;
    // The pane argument is ignored: the window is shown on the pane in the state's settingsPane,
    // so a caller must set that before it calls the hook.
    state_->onSettings = [weak](WorkspaceSettingsPane) {
        if (auto self = weak.lock()) (*self)->showSettings();
    };
    state_->onCloseSettings = [weak] {
        if (auto self = weak.lock()) (*self)->closeSettings();
    };
    state_->onSheet = [weak](std::optional<WorkspaceSheet> sheet) {
        if (auto self = weak.lock()) (*self)->presentSheet(sheet);
    };
    noticeRelay_ = std::make_unique<WorkspaceNoticeRelay>(state_, *dependencies_.main, [weak](const std::string& text) {
        if (auto self = weak.lock()) (*self)->notices_->show(text);
    });
    buildMainMenu();
    main_->window().present();

    // From here on the state may raise sheets, settings or notices, which is why the hooks, the
    // relay and the menu are already in place.
    state_->loadStoredSettings();
    if (dependencies_.activateModelRuntimes) {
        modelServices_ = std::make_shared<WorkspaceStateModelServices>(state_);
        dependencies_.activateModelRuntimes(modelServices_);
    }
    state_->restoreSession();
    state_->refreshProjectStar(false);
    if (dependencies_.closeUntitledDocuments) dependencies_.closeUntitledDocuments();
    // Comes after restoreSession(), so a folder given at launch is opened on top of the restored
    // session and not the other way round.
    if (options_.openFolder) openLaunchFolder(*state_, *options_.openFolder);
    if (options_.previewScreen) {
        // Posted to the main loop instead of called here. The job carries its own copy of the code
        // and does nothing if the controller is gone when it runs.
        dependencies_.main->post(concurrency::MainJob([weak, code = *options_.previewScreen] {
            if (auto self = weak.lock()) (*self)->state_->showPreviewScreen(code);
        }));
    }
}

void WorkspacePreviewApplication::showMainWindow()
{
    if (main_) main_->window().present();
}

void WorkspacePreviewApplication::showSettings()
{
    if (!settings_) settings_ = makeWorkspaceSettingsWindow(state_, *dependencies_.application);
    settings_->present();
}

// Brings the workspace window forward even when no settings window was ever made.
void WorkspacePreviewApplication::closeSettings()
{
    if (settings_) settings_->close();
    showMainWindow();
}

void WorkspacePreviewApplication::presentSheet(std::optional<WorkspaceSheet> sheet)
{
    Gtk::Window* parent = activeWindow();
    // With a sheet already in front, the new one takes over that sheet's parent; otherwise it
    // would be made transient for a sheet window. Two nulls also compare equal: then the host's
    // parent is tried, and after it the workspace window.
    if (parent == sheets_->activeSheet()) parent = sheets_->sheetParent();
    if (!parent && main_) parent = &main_->window();
    sheets_->present(sheet, parent);
}

void WorkspacePreviewApplication::showNotice(const std::string& text)
{
    // Clears the notice held by the state, then queues the text directly without passing through
    // the relay.
    state_->notice.set(std::nullopt);
    notices_->show(text);
}

// ---- Menu ------------------------------------------------------------------------

void WorkspacePreviewApplication::activateFocusedWidgetAction(const char* action)
{
    Gtk::Window* window = activeWindow();
    if (!window) return;
    // GTK looks for the action on the focused widget and then on its ancestors, so a text field
    // handles "clipboard.copy" while a widget without it simply ignores the menu item.
    if (Gtk::Widget* focus = window->get_focus()) focus->activate_action(action);
}

void WorkspacePreviewApplication::buildMainMenu()
{
    Gtk::Application& app = *dependencies_.application;
    // An application registers its actions under bare names, and menus reach them with "app." in
    // front: "app.x" in the layout is added here as "x".
    const auto add = [&](const char* action, std::function<void()> run) {
        app.add_action(localName(action), [run = std::move(run)] { run(); });
    };
    add(kActionAbout, [this] {
        auto* about = new Gtk::AboutDialog();
        about->set_program_name("Quarlo");
        about->set_modal(true);
        if (Gtk::Window* parent = activeWindow()) about->set_transient_for(*parent);
        // Closing only hides the dialog, and the hide handler below then deletes it from an idle
        // callback, since deleting it within its own signal would destroy the emitter. No member
        // owns the dialog, so this is its only release.
        about->set_hide_on_close(true);
        about->signal_hide().connect([about] { Glib::signal_idle().connect_once([about] { delete about; }); });
        dependencies_.application->add_window(*about);
        about->present();
    });
    add(kActionSettings, [this] { settingsAction(); });
    add(kActionProjectSupport, [this] { projectSupportAction(); });
    add(kActionHide, [this] {
        for (Gtk::Window* window : dependencies_.application->get_windows()) {
            if (window->get_visible()) window->minimize();
        }
    });
    add(kActionOpenFolder, [this] { openFolder(); });
    add(kActionRefreshLibrary, [this] { refreshLibrary(); });
    add(kActionRestore, [this] { restoreAction(); });
    add(kActionCloseWindow, [this] {
        if (Gtk::Window* window = activeWindow()) window->close();
    });
    add(kActionUndo, [this] { activateFocusedWidgetAction("text.undo"); });
    add(kActionCut, [this] { activateFocusedWidgetAction("clipboard.cut"); });
    add(kActionCopy, [this] { activateFocusedWidgetAction("clipboard.copy"); });
    add(kActionPaste, [this] { activateFocusedWidgetAction("clipboard.paste"); });
    add(kActionSelectAll, [this] { activateFocusedWidgetAction("selection.select-all"); });
    add(kActionSearch, [this] { searchAction(); });
    add(kActionReader, [this] { readerAction(); });
    add(kActionStars, [this] { starsAction(); });
    add(kActionGuide, [this] { guideAction(); });
    add(kActionMinimize, [this] {
        if (Gtk::Window* window = activeWindow()) window->minimize();
    });
    add(kActionZoom, [this] {
        Gtk::Window* window = activeWindow();
        if (!window) return;
        if (window->is_maximized()) {
            window->unmaximize();
        } else {
            window->maximize();
        }
    });
    // Unlike the other actions this one takes a string, which the menu item supplies as its
    // parameter; one action thus serves a menu item for each code.
    auto review = Gio::SimpleAction::create(localName(kActionReview), Glib::VARIANT_TYPE_STRING);
    review->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        reviewAction(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
    });
    app.add_action(review);

    const auto layout = workspaceMainMenuLayout();
    bindWorkspaceMenuAccelerators(app, layout);
    // Without a window list the model gets a null pointer and the last menu ends with its own
    // sections.
    app.set_menubar(buildWorkspaceMenuModel(
        layout, dependencies_.windowList ? dependencies_.windowList() : Glib::RefPtr<Gio::MenuModel>()));
}

void WorkspacePreviewApplication::openFolder() { state_->chooseLibraryFolder(); }

void WorkspacePreviewApplication::refreshLibrary() { state_->library->refresh(); }

void WorkspacePreviewApplication::settingsAction()
{
    // The pane is set before the hook runs, because the hook installed by start() ignores its
    // argument. The hook is empty until start() has run.
    state_->settingsPane.set(WorkspaceSettingsPane::search);
    if (state_->onSettings) state_->onSettings(WorkspaceSettingsPane::search);
}

void WorkspacePreviewApplication::projectSupportAction()
{
    showMainWindow();
    state_->refreshProjectStar(true);
}

void WorkspacePreviewApplication::restoreAction()
{
    // Updates the state as well as calling the hook, so that both agree on which sheet is open.
    state_->sheet.set(WorkspaceSheet::restore);
    if (state_->onSheet) state_->onSheet(WorkspaceSheet::restore);
}

void WorkspacePreviewApplication::searchAction()
{
    if (main_) main_->focusSearch();
}

void WorkspacePreviewApplication::guideAction()
{
    state_->navigate(WorkspaceRoute::guide);
    showMainWindow();
}

void WorkspacePreviewApplication::readerAction()
{
    state_->navigate(WorkspaceRoute::reader);
    showMainWindow();
}

void WorkspacePreviewApplication::starsAction()
{
    state_->showStars();
    showMainWindow();
}

void WorkspacePreviewApplication::reviewAction(const std::string& code)
{
    state_->settingsQuery.set("");
    // Settings and sheet are closed before the screen is shown; done afterwards, this would close
    // again whatever the screen itself had just opened. Codes that keep the presentations skip
    // straight to showing the screen.
    if (!previewScreenKeepsPresentations(code)) {
        if (settings_) settings_->close();
        state_->sheet.set(std::nullopt);
        if (state_->onSheet) state_->onSheet(std::nullopt);
        showMainWindow();
    }
    state_->showPreviewScreen(code);
}

}  // namespace sorvane::workspace
