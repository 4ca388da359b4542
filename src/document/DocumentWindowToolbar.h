#pragma once

#include "document/core/CopyFeedback.h"
#include "document/core/SidebarToolbarSync.h"
#include "document/core/ToolbarModel.h"
#include "document/toolbar/MainToolbar.h"
#include "document/toolbar/SidebarModeGroup.h"

#include <giomm/dbusproxy.h>
#include <giomm/simpleaction.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::document {

/// The application-wide always-on-top setting (absent reads as off).
inline constexpr const char* kAlwaysOnTopKey = "Sorvane.alwaysOnTop";

class CustomizeToolbarDialog;
class DocumentWindowController;

/// The main toolbar of one document window: its model, the bar in the
/// window's title bar, the items the window answers itself and their
/// states. Made when the window first shows; lives as long as the window.
/// Main thread.
class DocumentWindowToolbar {
public:
    explicit DocumentWindowToolbar(DocumentWindowController& window);
    ~DocumentWindowToolbar();
    DocumentWindowToolbar(const DocumentWindowToolbar&) = delete;
    DocumentWindowToolbar& operator=(const DocumentWindowToolbar&) = delete;

    ToolbarModel& model() { return *model_; }
    MainToolbar& bar() { return *bar_; }
    SidebarToolbarSync& sidebarSync() { return *sync_; }

    /// The item for `identifier`: for the bar when `willBeInserted`, else a
    /// look-alike for the customisation dialog that the window does not
    /// remember. Null for identifiers without an item.
    std::shared_ptr<Gtk::Widget> makeToolbarItem(const std::string& identifier, bool willBeInserted);
    /// Whether makeToolbarItem makes an item for `identifier` now.
    bool makesItem(const std::string& identifier) const;
    bool hasInstalledLLMApps() const;

    // ---- Items and their states ----------------------------------------------

    /// Back and forward follow the window's history; hidden without any.
    void updateNavigationItem();
    void refreshInspectorToggle();
    void toggleInspector();
    /// The shown text onto the clipboard, with a checkmark on Copy for a
    /// moment; the bell without text.
    void copyMarkdownToPasteboard();
    void zoomPreviewIn();
    void zoomPreviewOut();
    /// The preview's page zoom, 1 without a preview.
    double currentPreviewZoom() const;
    /// Opens the Themes & Settings popover at its button, or closes it when
    /// it shows.
    void showThemesPopover();
    /// Closes the popover, then opens the theme customiser on the next turn.
    void openThemeCustomizer();
    Gtk::Popover* themesPopover() const { return themesPopover_.get(); }
    /// The Always on Top button shows `on` (pressed, filled pin).
    void setAlwaysOnTopButtonState(bool on);
    static const char* alwaysOnTopIconName(bool on);
    /// The text Share offers: the shown text (also when empty), nothing
    /// without a document.
    std::optional<std::string> shareText() const;
    /// Whether this desktop has a service to share text with.
    bool canShare() const { return emailPortalAvailable_; }
    /// Opens the customisation dialog, or brings it forward.
    void presentCustomizeDialog();
    CustomizeToolbarDialog* customizeDialog() const { return customize_.get(); }

    /// Sounds the bell for an empty copy; the widget's error bell unless set.
    std::function<void()> bell;

    // ---- Kept references -----------------------------------------------------

    std::shared_ptr<SidebarModeGroup> sidebarModeItem;
    std::weak_ptr<Gtk::Box> navigationItem;
    std::weak_ptr<Gtk::ToggleButton> inspectorButton;
    std::weak_ptr<Gtk::ToggleButton> alwaysOnTopButton;
    std::weak_ptr<Gtk::Button> copyItem;
    std::weak_ptr<Gtk::Button> themesButton;
    std::weak_ptr<Gtk::Button> shareButton;

private:
    std::shared_ptr<Gtk::Widget> makeSidebarModeItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeNavigationItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeZoomItem();
    std::shared_ptr<Gtk::Widget> makeInspectorItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeAlwaysOnTopItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeShareItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeCopyItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeThemesItem(bool willBeInserted);
    std::shared_ptr<Gtk::Widget> makeActionButton(const std::string& identifier);
    void navigateHistory(int segment);
    void share();
    void updateShareItem();
    void watchEmailPortal();
    void themesPopoverDidClose();

    DocumentWindowController& window_;
    std::unique_ptr<ToolbarModel> model_;
    std::unique_ptr<SidebarToolbarSync> sync_;
    std::unique_ptr<MainToolbar> bar_;
    std::unique_ptr<CopyFeedback> copyFeedback_;
    std::unique_ptr<Gtk::Popover> themesPopover_;
    // The button the popover hangs on, kept while the popover exists, so that
    // taking the item out of the bar cannot leave the popover without it.
    std::shared_ptr<Gtk::Button> themesPopoverAnchor_;
    sigc::connection inspectorShown_;
    sigc::connection configurationChanged_;
    Glib::RefPtr<Gio::SimpleAction> displayModeAction_;
    std::unique_ptr<CustomizeToolbarDialog> customize_;
    Glib::RefPtr<Gio::DBus::Proxy> emailPortal_;
    bool emailPortalAvailable_ = false;
    std::shared_ptr<DocumentWindowToolbar*> self_;
};

}  // namespace sorvane::document
