// The items the window answers itself: their builders, actions and states.
#include "document/DocumentWindowToolbar.h"

#include "document/DocumentWindowController.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "platform/l10n/Localization.h"
#include "preview/core/PageZoom.h"
#include "settings/core/SettingsModel.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/ThemesPopoverView.h"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

namespace sorvane::document {

namespace {

using WeakToolbar = std::weak_ptr<DocumentWindowToolbar*>;

// Turns the weak handle a callback carries back into the toolbar. The handle shares ownership of a
// small heap cell that holds the toolbar's address, not of the toolbar itself, so holding one does
// not extend the toolbar's life. Once `self_` has gone with the toolbar the lock fails and the
// result is null, which callers must check before use.
DocumentWindowToolbar* lockToolbar(const WeakToolbar& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// Sets the tooltip and the accessible name separately, because an icon button has no text of its
// own that a screen reader could fall back on.
void describe(Gtk::Widget& widget, const std::string& label, const std::string& tooltip) {
    widget.set_tooltip_text(tooltip);
    // The C call takes a variadic list of property and value pairs, and the closing -1 ends it.
    // Without that the call would read past its arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// `B` is the button class to build, here `Gtk::Button` or `Gtk::ToggleButton`. The caller receives
// shared ownership, so members that keep only a weak pointer to the button see it expire when the
// last owner lets go.
template <class B>
std::shared_ptr<B> iconButton(const char* icon, const std::string& label, const std::string& tooltip) {
    auto button = std::make_shared<B>();
    ToolbarItemFace::install(*button, icon, label);
    describe(*button, label, tooltip);
    return button;
}

// Unlike `iconButton`, this makes a managed button that belongs to `group` once appended. The
// returned reference is valid only while the button stays in the group. Append order is the
// on-screen order, and `updateNavigationItem` relies on it to tell back from forward.
Gtk::Button& segment(Gtk::Box& group, const char* icon, const std::string& label) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    ToolbarItemFace::install(*button, icon, label);
    describe(*button, label, label);
    group.append(*button);
    return *button;
}

// One row per button that needs nothing beyond an icon, two strings and perhaps an action.
// `makeActionButton` searches the table by `identifier` and takes the first match.
struct PlainItem {
    std::string_view identifier;
    const char* icon;
    const char* label;
    const char* tooltip;
    /// The window action it sends; none for look-alikes.
    const char* action;
};

// Labels and tooltips go through the catalogue where they are used.
constexpr PlainItem kPlainItems[] = {
    {toolbar_item::sidebarMenu, "sidebar-show-symbolic", "Sidebar", "Show or hide the sidebar", "win.toggle-sidebar"},
    {toolbar_item::toggleSidebar, "sidebar-show-symbolic", "Sidebar", "Show or hide the sidebar",
     "win.toggle-sidebar"},
    {toolbar_item::searchForDocument, "system-search-symbolic", "Search for Document", "Search for a file by name",
     nullptr},
    {toolbar_item::printDocument, "printer-symbolic", "Print", "Print document", "win.print-markdown"},
    {toolbar_item::exportPDF, "x-office-document-symbolic", "Export PDF", "Export document as PDF",
     "win.export-markdown-as-pdf"},
    {toolbar_item::exportDocument, "document-send-symbolic", "Export", "Export document",
     "win.export-markdown-document"},
    {toolbar_item::editDocument, "document-edit-symbolic", "Edit", "Edit document", nullptr},
};

}  // namespace

// Looks the identifier up in the table first, then tries the two entries that are not buttons. It
// takes no `willBeInserted`, since nothing built here is remembered by the toolbar.
std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeActionButton(const std::string& identifier) {
    for (const auto& item : kPlainItems) {
        if (item.identifier != identifier) continue;
        auto button = iconButton<Gtk::Button>(item.icon, platform::localized(item.label, "Toolbar item label"),
                                              platform::localized(item.tooltip, "Toolbar item tooltip"));
        // Three cases. A row with an action lets GTK send it and grey the button out while that
        // action is disabled. The document search has no action and calls the window directly.
        // What remains, such as `editDocument`, is only a picture and is made insensitive.
        if (item.action) {
            button->set_action_name(item.action);
        } else if (identifier == toolbar_item::searchForDocument) {
            button->signal_clicked().connect([this] { window_.searchForDocument(); });
        } else {
            button->set_sensitive(false);
        }
        return button;
    }
    if (identifier == toolbar_item::search) {
        // The customisation dialog's picture of the search field.
        auto entry = std::make_shared<Gtk::Entry>();
        entry->set_placeholder_text(SV_L10N("Search in Document", "Search field placeholder"));
        entry->set_sensitive(false);
        return entry;
    }
    if (identifier == toolbar_item::sidebarTrackingSeparator) {
        auto mark = std::make_shared<Gtk::Label>("|");
        mark->add_css_class("dim-label");
        return mark;
    }
    // Neither a table row nor one of the two special entries, so the caller gets null rather than
    // an empty widget.
    return nullptr;
}

// ---- Navigation ---------------------------------------------------------------

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeNavigationItem(bool willBeInserted) {
    auto group = std::make_shared<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    group->add_css_class("linked");
    describe(*group, SV_L10N("Navigation", "Navigation toolbar item label"), "");
    // The group itself shows no tooltip, while the two buttons inside keep the ones `segment` gave
    // them.
    group->set_has_tooltip(false);
    auto& back = segment(*group, "go-previous-symbolic", SV_L10N("Back", "Navigation segment"));
    auto& forward = segment(*group, "go-next-symbolic", SV_L10N("Forward", "Navigation segment"));
    back.signal_clicked().connect([this] { navigateHistory(0); });
    forward.signal_clicked().connect([this] { navigateHistory(1); });
    // A look-alike leaves here before the history is applied, so it stays visible with both
    // buttons enabled even in a window without history.
    if (!willBeInserted) return group;
    navigationItem = group;
    updateNavigationItem();
    return group;
}

// Does nothing while the bar has no navigation item, so it can be called whether or not the user
// has placed one.
void DocumentWindowToolbar::updateNavigationItem() {
    auto group = navigationItem.lock();
    if (!group) return;
    const auto& history = window_.history();
    // One non-empty list is enough to show the group. With one page behind and none ahead, the
    // group is visible, back is enabled and forward is greyed out.
    const bool hasHistory = !history.backHistory().empty() || !history.forwardHistory().empty();
    group->set_visible(hasHistory);
    group->set_sensitive(hasHistory);
    // The first child is back and the last is forward, by the order in which `makeNavigationItem`
    // appended them. Adding another button at either end would break this.
    if (auto* back = group->get_first_child()) back->set_sensitive(!history.backHistory().empty());
    if (auto* forward = group->get_last_child()) forward->set_sensitive(!history.forwardHistory().empty());
}

// Segment 0 goes back and any other value goes forward. In both directions the target is the last
// element of the list. The lists are only read here; the intent passed to `navigate` tells it
// which way the move goes.
void DocumentWindowToolbar::navigateHistory(int segment) {
    const auto& history = window_.history();
    const auto& list = segment == 0 ? history.backHistory() : history.forwardHistory();
    // Needed because a look-alike's buttons are not greyed out, and calling `back()` on an empty
    // list is undefined.
    if (list.empty()) return;
    window_.navigate(FileURLTarget{list.back().url, std::nullopt},
                     segment == 0 ? NavigationIntent::back : NavigationIntent::forward);
}

// ---- Inspector ----------------------------------------------------------------

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeInspectorItem(bool willBeInserted) {
    auto button = iconButton<Gtk::ToggleButton>("dialog-information-symbolic",
                                                SV_L10N("Inspector", "Inspector toolbar item label"),
                                                SV_L10N("Show the inspector", "Inspector toolbar item tooltip"));
    std::weak_ptr<Gtk::ToggleButton> weak = button;
    button->signal_clicked().connect([this, weak] {
        // A click flips the button itself; the pane's state is what it shows.
        toggleInspector();
        // `toggleInspector` has already corrected the bar's button through `inspectorButton`. Any
        // other button, such as a look-alike, is unknown to it and has to be set here.
        if (auto self = weak.lock(); self && self != inspectorButton.lock()) {
            self->set_active(!window_.splitViewController().state().inspectorCollapsed);
        }
    });
    if (willBeInserted) {
        inspectorButton = button;
        refreshInspectorToggle();
    } else {
        button->set_active(!window_.splitViewController().state().inspectorCollapsed);
    }
    return button;
}

// The button is pressed while the inspector is open, hence the negation. `set_active` does not
// emit `clicked`, so this cannot loop back into `toggleInspector`.
void DocumentWindowToolbar::refreshInspectorToggle() {
    if (auto button = inspectorButton.lock()) {
        button->set_active(!window_.splitViewController().state().inspectorCollapsed);
    }
}

// Changes the pane first and then reads its state back, so the button matches even when the toggle
// came from somewhere other than a click on it.
void DocumentWindowToolbar::toggleInspector() {
    window_.splitViewController().toggleInspectorCollapsed();
    refreshInspectorToggle();
}

// ---- Always on Top --------------------------------------------------------------

const char* DocumentWindowToolbar::alwaysOnTopIconName(bool on) {
    return on ? "view-pin-symbolic" : "sorvane-pin-outline-symbolic";
}

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeAlwaysOnTopItem(bool willBeInserted) {
    const bool on = window_.dependencies_.defaults->boolValue(kAlwaysOnTopKey).value_or(false);
    auto button = iconButton<Gtk::ToggleButton>(
        alwaysOnTopIconName(on), SV_L10N("Always on Top", "Always on Top toolbar item label"),
        SV_L10N("Keep Sorvane windows in front of other apps", "Always on Top toolbar item tooltip"));
    button->set_active(on);
    std::weak_ptr<Gtk::ToggleButton> weak = button;
    button->signal_clicked().connect([this, weak] {
        window_.toggleAlwaysOnTop();
        // The setting, not the click, decides what the button shows.
        if (auto self = weak.lock()) {
            // Read again after the toggle, since the click has already flipped the button. If the
            // stored value did not change, this puts both the pressed state and the pin icon back.
            const bool stored = window_.dependencies_.defaults->boolValue(kAlwaysOnTopKey).value_or(false);
            self->set_active(stored);
            if (auto* face = ToolbarItemFace::of(*self)) face->setIconName(alwaysOnTopIconName(stored));
        }
    });
    if (willBeInserted) alwaysOnTopButton = button;
    return button;
}

void DocumentWindowToolbar::setAlwaysOnTopButtonState(bool on) {
    if (auto button = alwaysOnTopButton.lock()) {
        button->set_active(on);
        if (auto* face = ToolbarItemFace::of(*button)) face->setIconName(alwaysOnTopIconName(on));
    }
    // Runs even when the bar has no such button, so the action's state stays in step with the
    // setting. The cast gives null if the window lacks the action or it is of another kind, and
    // the step is then skipped.
    if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window_.window().lookup_action("toggle-always-on-top"))) {
        action->set_state(Glib::Variant<bool>::create(on));
    }
}

// ---- Copy ---------------------------------------------------------------------

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeCopyItem(bool willBeInserted) {
    auto button = iconButton<Gtk::Button>("edit-copy-symbolic", SV_L10N("Copy", "Copy toolbar item label"),
                                          SV_L10N("Copy Markdown source to clipboard", "Copy toolbar item tooltip"));
    button->signal_clicked().connect([this] { copyMarkdownToPasteboard(); });
    // Only the bar's own item shows the checkmark: the customisation
    // dialog's pictures are never clicked and may outlive it.
    if (willBeInserted) copyItem = button;
    return button;
}

void DocumentWindowToolbar::copyMarkdownToPasteboard() {
    // While editing, the text typed there and not yet saved.
    window_.fetchCurrentMarkdown([weak = WeakToolbar(self_)](std::optional<std::string> markdown) {
        // The text arrives through a callback, which may find the toolbar gone. In that case
        // nothing is copied and no bell sounds.
        auto* self = lockToolbar(weak);
        if (!self) return;
        // Missing text and empty text are treated alike: the clipboard keeps what it had and no
        // checkmark appears. `bell` is tested first because calling an empty `std::function`
        // throws.
        if (!markdown || markdown->empty()) {
            if (self->bell) self->bell();
            return;
        }
        self->window_.window().get_clipboard()->set_text(*markdown);
        self->copyFeedback_->show();
    });
}

// ---- Zoom ---------------------------------------------------------------------

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeZoomItem() {
    // Bar item and look-alike are built the same way, because zoom buttons have no state to keep
    // up to date and so no reference is stored.
    auto group = std::make_shared<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    group->add_css_class("linked");
    describe(*group, SV_L10N("Zoom", "Zoom toolbar item label"), SV_L10N("Zoom", "Zoom toolbar item tooltip"));
    segment(*group, "zoom-out-symbolic", SV_L10N("Zoom Out", "Zoom segment"))
        .signal_clicked()
        .connect([this] { zoomPreviewOut(); });
    segment(*group, "zoom-in-symbolic", SV_L10N("Zoom In", "Zoom segment"))
        .signal_clicked()
        .connect([this] { zoomPreviewIn(); });
    return group;
}

// The step starts from the zoom the web view has now, not from a value kept here, so it continues
// correctly after the zoom was changed by other means.
void DocumentWindowToolbar::zoomPreviewIn() {
    auto& web = window_.previewViewController().webView();
    web.setPageZoom(preview::nextZoomStep(true, web.pageZoom()), true, true);
}

void DocumentWindowToolbar::zoomPreviewOut() {
    auto& web = window_.previewViewController().webView();
    web.setPageZoom(preview::nextZoomStep(false, web.pageZoom()), true, true);
}

double DocumentWindowToolbar::currentPreviewZoom() const {
    return window_.previewViewController().webView().pageZoom();
}

// ---- Themes & Settings --------------------------------------------------------

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeThemesItem(bool willBeInserted) {
    auto button = iconButton<Gtk::Button>("font-select-symbolic",
                                          SV_L10N("Themes & Settings", "Themes & Settings toolbar item label"),
                                          SV_L10N("Text size, appearance, and themes",
                                                  "Themes & Settings toolbar item tooltip"));
    // A look-alike gets no click handler and is not remembered, so the popover can only be
    // anchored to the bar's own button.
    if (!willBeInserted) return button;
    std::weak_ptr<Gtk::Button> weak = button;
    button->signal_clicked().connect([this] { showThemesPopover(); });
    themesButton = button;
    return button;
}

void DocumentWindowToolbar::showThemesPopover() {
    // A second call while the popover shows closes it. The object is not destroyed here; that
    // follows from the closed signal.
    if (themesPopover_ && themesPopover_->get_visible()) {
        themesPopover_->popdown();
        return;
    }
    auto button = themesButton.lock();
    if (!button) return;
    // A popover that has closed but is still waiting for its idle cleanup. It must be unparented
    // before it is destroyed, and before the anchor below is replaced, as it may hang on the old
    // button.
    if (themesPopover_) {
        themesPopover_->unparent();
        themesPopover_.reset();
    }
    themesPopoverAnchor_ = button;
    // The popover's content, its closed signal and the escape monitor all get this weak handle
    // instead of `this`, so a late call finds null rather than a destroyed toolbar.
    const WeakToolbar weak(self_);
    settings::ui::ThemesPopoverActions actions;
    actions.decreaseTextSize = [weak] {
        if (auto* self = lockToolbar(weak)) self->zoomPreviewOut();
    };
    actions.increaseTextSize = [weak] {
        if (auto* self = lockToolbar(weak)) self->zoomPreviewIn();
    };
    actions.currentZoom = [weak] {
        auto* self = lockToolbar(weak);
        return self ? self->currentPreviewZoom() : 1.0;
    };
    actions.openCustomize = [weak] {
        if (auto* self = lockToolbar(weak)) self->openThemeCustomizer();
    };
    // A clock supplied with the window's dependencies wins; otherwise the main loop's own is used.
    concurrency::Clock& clock =
        window_.dependencies_.clock ? *window_.dependencies_.clock : window_.dependencies_.mainLoop->clock();
    auto* content = Gtk::make_managed<settings::ui::ThemesPopoverView>(settings::SettingsModel::shared(),
                                                                       std::move(actions), clock);
    themesPopover_ = std::make_unique<Gtk::Popover>();
    themesPopover_->set_child(*content);
    themesPopover_->set_autohide(true);
    themesPopover_->set_position(Gtk::PositionType::BOTTOM);
    // `set_parent` attaches the popover by hand, outside any container, so it has to be matched by
    // an `unparent` before the popover or its button is destroyed.
    themesPopover_->set_parent(*button);
    themesPopover_->signal_closed().connect([weak] {
        if (auto* self = lockToolbar(weak)) self->themesPopoverDidClose();
    });
    themesPopover_->popup();
    // Runs for as long as the popover is open; `themesPopoverDidClose` stops it. The handler
    // returns true only when it actually closed the popover, and false when there was nothing to
    // close.
    window_.themesPopoverEscapeMonitor_.start(window_.window(), [weak] {
        auto* self = lockToolbar(weak);
        if (!self || !self->themesPopover_ || !self->themesPopover_->get_visible()) return false;
        self->themesPopover_->popdown();
        return true;
    });
}

void DocumentWindowToolbar::themesPopoverDidClose() {
    window_.themesPopoverEscapeMonitor_.stop();
    // The popover goes on a later turn: this runs inside its own signal.
    Glib::signal_idle().connect_once([weak = WeakToolbar(self_)] {
        auto* self = lockToolbar(weak);
        // The popover may have been opened again between the close and this turn. A visible one is
        // left alone, and its own close queues another cleanup.
        if (!self || !self->themesPopover_ || self->themesPopover_->get_visible()) return;
        // The order matters: detach from the button, destroy the popover, and only then release
        // the button that `themesPopoverAnchor_` kept alive.
        self->themesPopover_->unparent();
        self->themesPopover_.reset();
        self->themesPopoverAnchor_.reset();
    });
}

void DocumentWindowToolbar::openThemeCustomizer() {
    if (themesPopover_) themesPopover_->popdown();
    // A tab's own window is hidden and empty; the sheet goes over the window
    // that shows the tab.
    Gtk::Window* window = &window_.presentingWindow();
    std::weak_ptr<DocumentWindowController*> controller = window_.self_;
    Glib::signal_idle().connect_once([controller, window] {
        if (auto strong = controller.lock(); strong && *strong) {
            auto& model = settings::SettingsModel::shared();
            settings::ui::presentCustomizeTheme(*window, model, model.host());
        }
    });
}

}  // namespace sorvane::document
