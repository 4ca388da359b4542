// The window's main toolbar: the model and its bar, the item factory, the
// sidebar items, and the window's toolbar operations that the rest of the
// window calls.
#include "document/DocumentWindowToolbar.h"

#include "document/DocumentWindowController.h"
#include "document/DocumentWindowEditing.h"
#include "document/DocumentWindowFind.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/CustomizeToolbarDialog.h"
#include "document/toolbar/OpenTargetItemSlot.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "platform/icons/BundledIcons.h"
#include "platform/l10n/Localization.h"
#include "platform/windowlevel/WindowLevel.h"
#include "settings/opentargets/DesktopOpenTargetCatalog.h"

#include <giomm/simpleaction.h>

namespace sorvane::document {

namespace {

using WeakToolbar = std::weak_ptr<DocumentWindowToolbar*>;

// Null once the toolbar is gone or its destructor has begun: the destructor clears the slot
// itself, so a caller that still holds a lock on it also reads null.
DocumentWindowToolbar* lockToolbar(const WeakToolbar& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// A widget the window owns elsewhere, lent to the bar.
template <class W>
std::shared_ptr<Gtk::Widget> borrowed(W& widget) {
    // The empty deleter makes this a loan: dropping the last copy leaves the widget alive. The
    // window must therefore keep the widget for as long as the bar may show it.
    return std::shared_ptr<Gtk::Widget>(&widget, [](Gtk::Widget*) {});
}

}  // namespace

// Builds in order of dependence: the model, then the sidebar sync that holds a reference to it,
// then the copy feedback, the bar, and last the window actions that change the model. `self_` is
// set in the initializer list because the first callback below already takes a weak handle from
// it.
DocumentWindowToolbar::DocumentWindowToolbar(DocumentWindowController& window)
    : window_(window), self_(std::make_shared<DocumentWindowToolbar*>(this)) {
    auto& gtkWindow = window_.window();
    platform::addBundledIcons(gtkWindow.get_display());
    // Rings on the window that shows the tab, since a tab's own window may be hidden.
    bell = [this] { gtk_widget_error_bell(GTK_WIDGET(window_.presentingWindow().gobj())); };

    ToolbarModel::Dependencies dependencies;
    dependencies.defaults = window_.dependencies_.defaults;
    dependencies.mainLoop = window_.dependencies_.mainLoop;
    dependencies.makesItem = [weak = WeakToolbar(self_)](const std::string& identifier) {
        auto* self = lockToolbar(weak);
        // Once the toolbar is gone the answer is false, so the model is told that no item can be
        // made.
        return self && self->makesItem(identifier);
    };
    model_ = std::make_unique<ToolbarModel>(std::move(dependencies));

    SidebarToolbarSync::Port port;
    port.sidebarState = [this] {
        const auto state = window_.sidebarState();
        // The sync speaks of modes as segment numbers: files is 1 and any other mode 0.
        // `showSidebar` below maps them back the same way, so the two must change together.
        return SidebarToolbarState{state.visible, state.mode == panels::SidebarMode::files ? 1 : 0};
    };
    port.showSidebar = [this](int mode) {
        window_.showSidebar(mode == 1 ? panels::SidebarMode::files : panels::SidebarMode::outline);
    };
    port.applySelection = [this](const std::vector<bool>& selection) {
        // `sidebarModeItem` stays null until the bar has asked for that item; until then there is
        // nothing to update, and `makeSidebarModeItem` applies the selection when it creates the
        // group.
        if (sidebarModeItem) sidebarModeItem->applySelection(selection);
    };
    sync_ = std::make_unique<SidebarToolbarSync>(*model_, *window_.dependencies_.mainLoop, std::move(port));
    // Set only after `sync_` exists, because the callback dereferences it unchecked.
    model_->itemsDidChange = [this] { sync_->sync(); };

    concurrency::Clock& clock =
        window_.dependencies_.clock ? *window_.dependencies_.clock : window_.dependencies_.mainLoop->clock();
    copyFeedback_ = std::make_unique<CopyFeedback>(*window_.dependencies_.mainLoop, clock, [this](bool copied) {
        // Held weakly: the copy button may have left the bar before the feedback ends, and then
        // there is no label to put back.
        if (auto copy = copyItem.lock()) {
            const std::string label = copied ? SV_L10N("Copied", "Copy toolbar item feedback")
                                             : SV_L10N("Copy", "Copy toolbar item label");
            // The text changes with the image, so that the feedback also
            // shows in a bar that shows no images.
            if (auto* face = ToolbarItemFace::of(*copy)) {
                face->setIconName(copied ? "object-select-symbolic" : "edit-copy-symbolic");
                face->setText(label);
            }
            // The accessible name follows the visible text, so assistive technology reports the
            // copy too. The -1 ends the property list.
            gtk_accessible_update_property(GTK_ACCESSIBLE(copy->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           label.c_str(), -1);
        }
    });

    // The configuration and arrangement are in place before the bar shows
    // them, so that no stored state flickers through.
    model_->attach();
    // The bar asks with `true`, meaning the item is placed for real and may be one of the window's
    // own widgets. The customize dialog asks the same factory with `false`.
    bar_ = std::make_unique<MainToolbar>(
        *model_, [this](const std::string& identifier) { return makeToolbarItem(identifier, true); },
        [this] {
            auto& split = window_.splitViewController();
            // The sidebar's width as the bar should count it: a pane 240 wide gives 240, but a
            // collapsed one gives 0 whatever width it still reports.
            return split.state().sidebarCollapsed ? 0 : split.sidebarPane().get_width();
        });
    bar_->setTitleWidget(window_.editing().titleWidget());

    auto customize = Gio::SimpleAction::create("customize-toolbar");
    customize->signal_activate().connect([this](const Glib::VariantBase&) { presentCustomizeDialog(); });
    gtkWindow.add_action(customize);
    // How the bar shows its items, and whether it shows them at all; the
    // model stores each change.
    auto displayMode = Gio::SimpleAction::create(
        "toolbar-display-mode", Glib::VARIANT_TYPE_STRING,
        Glib::Variant<Glib::ustring>::create(toolbarDisplayModeName(model_->configuration().displayMode)));
    // A connected activate handler replaces the action's default state change, so choosing a mode
    // only changes the model. The state is set by the configuration handler below and thus shows
    // what the model holds.
    displayMode->signal_activate().connect([this](const Glib::VariantBase& target) {
        if (!target.is_of_type(Glib::VARIANT_TYPE_STRING)) return;
        const auto name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get();
        // A name that matches no mode is ignored and the current mode stays.
        if (auto mode = toolbarDisplayModeNamed(name.raw())) model_->setDisplayMode(*mode);
    });
    gtkWindow.add_action(displayMode);
    auto toggleShown = Gio::SimpleAction::create("toggle-toolbar-shown");
    toggleShown->signal_activate().connect(
        [this](const Glib::VariantBase&) { model_->setVisible(!model_->configuration().isVisible); });
    gtkWindow.add_action(toggleShown);
    displayModeAction_ = displayMode;
    // Runs for each configuration change the model signals, whatever caused it, so a mode set by
    // other means than this action also reaches the menu's check mark.
    configurationChanged_ = model_->signalConfigurationChanged().connect([this] {
        displayModeAction_->set_state(
            Glib::Variant<Glib::ustring>::create(toolbarDisplayModeName(model_->configuration().displayMode)));
    });
    auto toggleSidebar = Gio::SimpleAction::create("toggle-sidebar");
    toggleSidebar->signal_activate().connect([this](const Glib::VariantBase&) { window_.toggleSidebarFromMenu(); });
    gtkWindow.add_action(toggleSidebar);
    // The initial state is the stored setting, or off when none is stored. Activation does not
    // flip the state by itself; it goes through the window's toggle, which hands the new value to
    // the application.
    auto alwaysOnTop = Gio::SimpleAction::create_bool(
        "toggle-always-on-top", window_.dependencies_.defaults->boolValue(kAlwaysOnTopKey).value_or(false));
    alwaysOnTop->signal_activate().connect([this](const Glib::VariantBase&) { window_.toggleAlwaysOnTop(); });
    gtkWindow.add_action(alwaysOnTop);
    // The inspector pane also opens and closes from menus and keys.
    inspectorShown_ = window_.splitViewController().inspectorPane().property_visible().signal_changed().connect(
        [this] { refreshInspectorToggle(); });
    watchEmailPortal();
}

// Clears the weak handle first, so that late callbacks find no toolbar, then cuts the signal
// connections, and only then releases widgets. The dialog and the bar both hold references to the
// model and are released here explicitly, ahead of it.
DocumentWindowToolbar::~DocumentWindowToolbar() {
    *self_ = nullptr;
    inspectorShown_.disconnect();
    configurationChanged_.disconnect();
    window_.themesPopoverEscapeMonitor_.stop();
    // A popover attached by hand to a parent widget must be unparented before it is destroyed.
    if (themesPopover_) themesPopover_->unparent();
    themesPopover_.reset();
    themesPopoverAnchor_.reset();
    customize_.reset();
    // The view is removed only while it still sits in this window's slot; it may have another
    // parent by now, and GTK rejects removing a widget from a box that is not its parent.
    if (bar_->view().get_parent() == &window_.titlebarSlot_) window_.titlebarSlot_.remove(bar_->view());
    bar_.reset();
    sidebarModeItem.reset();
}

// The window's own hook answers when one is set; otherwise a temporary catalog over the same
// defaults does. Nothing is cached here, so each call asks again.
bool DocumentWindowToolbar::hasInstalledLLMApps() const {
    if (window_.dependencies_.hasInstalledLLMApps) return window_.dependencies_.hasInstalledLLMApps();
    settings::DesktopOpenTargetCatalog::Dependencies catalog;
    catalog.defaults = window_.dependencies_.defaults;
    return !settings::DesktopOpenTargetCatalog(std::move(catalog)).installedLLMCandidates().empty();
}

// The LLM item is decided first, because the list below is requested with `true` and so cannot be
// relied on to leave it out when no app is installed.
bool DocumentWindowToolbar::makesItem(const std::string& identifier) const {
    if (identifier == toolbar_item::openInLLM) return hasInstalledLLMApps();
    if (isSystemToolbarItem(identifier)) return true;
    const auto allowed = allowedToolbarItemIdentifiers(true);
    return std::find(allowed.begin(), allowed.end(), identifier) != allowed.end();
}

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeToolbarItem(const std::string& identifier,
                                                                    bool willBeInserted) {
    using namespace toolbar_item;
    if (identifier == sidebarMode) return makeSidebarModeItem(willBeInserted);
    if (identifier == navigation) return makeNavigationItem(willBeInserted);
    if (identifier == openActions || identifier == openWith || identifier == openInLLM) {
        // Asked again here, since the apps may have changed after the arrangement was accepted.
        if (identifier == openInLLM && !hasInstalledLLMApps()) return nullptr;
        return makeOpenTargetItem(window_, identifier, willBeInserted);
    }
    if (identifier == editDocument && willBeInserted) {
        auto& edit = window_.editing().editButton();
        // The edit button outlives its stay in the bar, so a second insertion finds the face
        // already installed and must not add another.
        if (!ToolbarItemFace::of(edit)) {
            ToolbarItemFace::install(edit, "document-edit-symbolic", SV_L10N("Edit", "Edit toolbar item label"));
        }
        return borrowed(edit);
    }
    if (identifier == search && willBeInserted) return borrowed(window_.find().searchField());
    if (identifier == inspector) return makeInspectorItem(willBeInserted);
    if (identifier == alwaysOnTop) return makeAlwaysOnTopItem(willBeInserted);
    if (identifier == toolbar_item::share) return makeShareItem(willBeInserted);
    if (identifier == copyMarkdown) return makeCopyItem(willBeInserted);
    if (identifier == zoom) return makeZoomItem();
    if (identifier == themesAndSettings) return makeThemesItem(willBeInserted);
    if (!willBeInserted && (identifier == flexibleSpace || identifier == space)) return std::make_shared<Gtk::Box>();
    return makeActionButton(identifier);
}

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeSidebarModeItem(bool willBeInserted) {
    // The bar has a single group, reused when the item is inserted again. Its selection is
    // refreshed first, as the sidebar may have changed meanwhile.
    if (willBeInserted && sidebarModeItem) {
        sidebarModeItem->applySelection(sync_->sidebarModeSelection());
        return sidebarModeItem;
    }
    auto group = std::make_shared<SidebarModeGroup>();
    group->onSegment = [this](std::optional<std::uint32_t> time, int segment) { sync_->segmentAction(time, segment); };
    group->onGroup = [this](std::optional<std::uint32_t> time, bool momentary, std::optional<int> segment,
                            const std::vector<bool>& selected) {
        sync_->sidebarModeGroupAction(time, momentary, segment, selected);
    };
    // Only the bar's group is remembered. Storing a palette copy here would send later selection
    // updates to the copy and leave the bar's group stale.
    if (willBeInserted) sidebarModeItem = group;
    group->applySelection(sync_->sidebarModeSelection());
    return group;
}

namespace {

struct PaletteName {
    std::string_view identifier;
    const char* name;
};

// English names that serve as localization keys, looked up when the dialog is built. An identifier
// without an entry is shown under the identifier itself.
constexpr PaletteName kPaletteNames[] = {
    {toolbar_item::sidebarMenu, "Toggle Sidebar"},
    {toolbar_item::sidebarMode, "Sidebar Mode"},
    {toolbar_item::navigation, "Back and Forward"},
    {toolbar_item::openActions, "Open"},
    {toolbar_item::openWith, "Open With"},
    {toolbar_item::openInLLM, "Open in LLM"},
    {toolbar_item::editDocument, "Edit"},
    {toolbar_item::inspector, "Get Info"},
    {toolbar_item::alwaysOnTop, "Always on Top"},
    {toolbar_item::share, "Share"},
    {toolbar_item::search, "Search"},
    {toolbar_item::searchForDocument, "Search for Document"},
    {toolbar_item::printDocument, "Print"},
    {toolbar_item::exportPDF, "Export PDF"},
    {toolbar_item::exportDocument, "Export"},
    {toolbar_item::copyMarkdown, "Copy"},
    {toolbar_item::zoom, "Zoom"},
    {toolbar_item::themesAndSettings, "Themes & Settings"},
    {toolbar_item::toggleSidebar, "Sidebar"},
    {toolbar_item::sidebarTrackingSeparator, "Sidebar Tracking Separator"},
    {toolbar_item::flexibleSpace, "Flexible Space"},
    {toolbar_item::space, "Space"},
};

}  // namespace

// The dialog is built on the first call and kept until the toolbar is destroyed; later calls only
// bring it forward over the right window.
void DocumentWindowToolbar::presentCustomizeDialog() {
    // A tab's own window is hidden; the dialog belongs to the window that
    // shows the tab, which may have changed since the dialog was made.
    if (customize_) {
        customize_->set_transient_for(window_.presentingWindow());
        customize_->present();
        return;
    }
    auto describe = [this](const std::string& identifier) {
        // Passing `false` keeps the dialog from taking the live widgets out of the bar.
        CustomizeToolbarDialog::Item item{identifier, identifier, makeToolbarItem(identifier, false)};
        for (const auto& entry : kPaletteNames) {
            if (entry.identifier == identifier) item.name = platform::localized(entry.name, "Toolbar palette label");
        }
        return item;
    };
    std::vector<CustomizeToolbarDialog::Item> allowed;
    for (const auto& identifier : allowedToolbarItemIdentifiers(hasInstalledLLMApps())) {
        allowed.push_back(describe(identifier));
    }
    // `describe` is handed over as well, so the dialog can describe items later. It captures this
    // toolbar, which is why the destructor drops the dialog.
    customize_ = std::make_unique<CustomizeToolbarDialog>(window_.presentingWindow(), *model_, std::move(allowed), describe);
    customize_->present();
}

// The sidebar may change before a toolbar is attached; the outside listener is told in either
// case.
void DocumentWindowController::syncSidebarToolbarItems() {
    if (toolbar_) toolbar_->sidebarSync().sync();
    if (dependencies_.sidebarDidChange) dependencies_.sidebarDidChange();
}

void DocumentWindowController::updateNavigationItem() {
    if (toolbar_) toolbar_->updateNavigationItem();
}

// Full screen overrides the setting without changing it: with the setting on, `true` gives the
// normal level, and a later call with `false` gives floating again.
void DocumentWindowController::applyAlwaysOnTopLevel(bool enteringFullScreen) {
    const bool onTop = dependencies_.defaults->boolValue(kAlwaysOnTopKey).value_or(false);
    platform::setWindowLevel(window_, onTop && !enteringFullScreen ? platform::WindowLevel::floating
                                                                   : platform::WindowLevel::normal);
}

void DocumentWindowController::toggleAlwaysOnTop() {
    // The application stores the new value and sets every window's level
    // and button; the window changes nothing itself.
    if (dependencies_.applyAlwaysOnTop) {
        // An unset value counts as off, so the first toggle asks for `true`. Without the hook the
        // command does nothing.
        dependencies_.applyAlwaysOnTop(!dependencies_.defaults->boolValue(kAlwaysOnTopKey).value_or(false));
    }
}

// `toolbar_` must be assigned before the final sync, which skips the toolbar while that pointer is
// null. The sync then brings the new items in line with the sidebar's present state.
void DocumentWindowController::attachToolbar() {
    toolbar_ = std::make_unique<DocumentWindowToolbar>(*this);
    toolbar_->bar().view().set_hexpand(true);
    titlebarSlot_.append(toolbar_->bar().view());
    syncSidebarToolbarItems();
}

}  // namespace sorvane::document
