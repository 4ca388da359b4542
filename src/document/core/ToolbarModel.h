#pragma once

#include "document/core/SidebarToolbarItemOrder.h"
#include "document/core/ToolbarConfiguration.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::document {

/// Stored keys of the main toolbar.
inline constexpr std::string_view kToolbarConfigurationKey = "MainToolbar.configuration";
/// The other platform's own record of the toolbar: read when ours is absent,
/// never written.
inline constexpr std::string_view kForeignToolbarConfigurationKey = "NSToolbar Configuration MainToolbar";
inline constexpr std::string_view kToolbarItemIdentifiersKey = "MainToolbar.expandedItemIdentifiers";
inline constexpr std::string_view kDidReplaceZoomWithThemesAndSettingsKey =
    "Toolbar.DidReplaceZoomWithThemesAndSettings";

/// The items of one window's main toolbar, in order, and its configuration,
/// with the rules that restore, migrate and store them. Every window has one
/// model of its own; all of them write the same keys, so the last change
/// wins and a new window starts from what was stored last.
///
/// From beginToolbarPersistence on, a user's item change (insertItem,
/// removeItem, setItemIdentifiers) stores the arrangement on the next turn of
/// the main loop and then runs `itemsDidChange`, once for all the changes of
/// a turn; a change of display mode or
/// visibility stores the configuration on the next turn. Changes made while
/// `sidebarToolbarSyncInProgress` is set are the sidebar's and store nothing.
/// Main thread.
class ToolbarModel {
public:
    struct Dependencies {
        /// The application's own defaults; required.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// Where the deferred work runs; required.
        concurrency::MainLoop* mainLoop = nullptr;
        /// Whether the item factory makes an item for an identifier; an
        /// identifier without one never enters the bar. Every identifier
        /// when empty.
        std::function<bool(const std::string&)> makesItem;
    };

    /// Starts with the default arrangement and configuration.
    explicit ToolbarModel(Dependencies dependencies);
    ~ToolbarModel();
    ToolbarModel(const ToolbarModel&) = delete;
    ToolbarModel& operator=(const ToolbarModel&) = delete;

    const std::vector<std::string>& itemIdentifiers() const { return items_; }
    const ToolbarConfiguration& configuration() const { return configuration_; }
    bool contains(std::string_view identifier) const;

    // ---- Editing the bar ------------------------------------------------------

    /// Puts an item made for `identifier` at `index` (limited to the end);
    /// nothing when the factory makes none.
    void insertItem(const std::string& identifier, std::size_t index);
    /// Takes the item at `index` out; nothing for an index past the end.
    void removeItem(std::size_t index);
    /// Replaces the whole arrangement, item by item.
    void setItemIdentifiers(const std::vector<std::string>& identifiers);
    void setDisplayMode(ToolbarDisplayMode mode);
    void setVisible(bool visible);

    // ---- Attaching to a window --------------------------------------------------

    /// The configuration, the stored arrangement, both migrations and the
    /// start of persistence, in that order.
    void attach();
    /// The stored configuration (ours, else the other platform's) applied.
    void restoreConfiguration();
    /// The stored arrangement, when it is a list of strings, as a whole.
    void restoreExpandedToolbarItems();
    /// Once per user: the first "Zoom" becomes "ThemesAndSettings" unless
    /// that is in the bar already. The flag is stored before the items are
    /// looked at.
    void migrateZoomToThemesAndSettings();
    /// An arrangement that starts with the sidebar button and the
    /// sidebar-mode item and has no tracking separator gets the leading
    /// group this desktop's bar uses.
    void migrateSidebarItemsForOlderSystems();
    /// Stores the arrangement and the configuration once; from now on
    /// changes are stored as they come.
    void beginToolbarPersistence();
    bool isPersistenceReady() const { return persistenceReady_; }

    /// The arrangement with a sidebar-mode item that the hidden sidebar took
    /// out put back in its place, stored.
    void persistExpandedToolbarItemIdentifiers();
    void saveToolbarConfiguration();

    // ---- Kept for the sidebar items -------------------------------------------

    /// Present while the hidden sidebar has taken the sidebar-mode item out.
    std::optional<SidebarToolbarItemOrder::Placement> collapsedSidebarModePlacement;
    /// Set while the sidebar items are brought in step with the sidebar.
    bool sidebarToolbarSyncInProgress = false;

    /// After a user's item change was stored, on a later turn; the window
    /// brings its sidebar items in step here.
    std::function<void()> itemsDidChange;

    // ---- For the bar that shows the model ----------------------------------------

    sigc::signal<void(std::size_t index, const std::string& identifier)>& signalItemInserted() { return inserted_; }
    sigc::signal<void(std::size_t index, const std::string& identifier)>& signalItemRemoved() { return removed_; }
    sigc::signal<void()>& signalConfigurationChanged() { return configurationChanged_; }

private:
    void itemChangeNotified();
    void configurationChangeNotified();

    Dependencies dependencies_;
    std::vector<std::string> items_;
    ToolbarConfiguration configuration_;
    bool persistenceReady_ = false;
    bool observesConfiguration_ = false;
    bool itemChangePending_ = false;
    sigc::signal<void(std::size_t, const std::string&)> inserted_;
    sigc::signal<void(std::size_t, const std::string&)> removed_;
    sigc::signal<void()> configurationChanged_;
    std::shared_ptr<ToolbarModel*> self_;
};

}  // namespace sorvane::document
