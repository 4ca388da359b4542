/*
 * Holds the toolbar's items and settings, signals each change and writes them to the user
 * defaults. Until attach has restored and migrated the stored state, changes are signalled but not
 * saved. After that, item and configuration changes post jobs to the main loop, which store the
 * state as it is when they run. Item changes made during a sidebar sync are signalled but not
 * saved, as they don't come from a new arrangement.
 */
#include "document/core/ToolbarModel.h"

#include "document/core/ToolbarItemIdentifiers.h"

#include <algorithm>

namespace sorvane::document {

namespace {

using WeakModel = std::weak_ptr<ToolbarModel*>;

// Null both when the shared slot is gone and when the destructor has already cleared it.
ToolbarModel* lockModel(const WeakModel& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

}  // namespace

ToolbarModel::ToolbarModel(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<ToolbarModel*>(this)) {
    // Fills the list directly, without signals or notices. An identifier the factory refuses is
    // skipped.
    for (const auto& identifier : defaultToolbarItemIdentifiers()) {
        if (!dependencies_.makesItem || dependencies_.makesItem(identifier)) items_.push_back(identifier);
    }
}

ToolbarModel::~ToolbarModel() { *self_ = nullptr; }

bool ToolbarModel::contains(std::string_view identifier) const {
    return std::find(items_.begin(), items_.end(), identifier) != items_.end();
}

void ToolbarModel::insertItem(const std::string& identifier, std::size_t index) {
    if (dependencies_.makesItem && !dependencies_.makesItem(identifier)) return;
    // An index past the end appends. The signal below carries this corrected index.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + std::ptrdiff_t(index), identifier);
    inserted_.emit(index, identifier);
    itemChangeNotified();
}

void ToolbarModel::removeItem(std::size_t index) {
    if (index >= items_.size()) return;
    // Copied before the erase, because the signal needs the text afterwards.
    const std::string identifier = items_[index];
    items_.erase(items_.begin() + std::ptrdiff_t(index));
    removed_.emit(index, identifier);
    itemChangeNotified();
}

void ToolbarModel::setItemIdentifiers(const std::vector<std::string>& identifiers) {
    while (!items_.empty()) removeItem(items_.size() - 1);
    // Appending at the current size leaves no gaps when insertItem refuses an identifier.
    for (const auto& identifier : identifiers) insertItem(identifier, items_.size());
}

void ToolbarModel::setDisplayMode(ToolbarDisplayMode mode) {
    if (configuration_.displayMode == mode) return;
    configuration_.displayMode = mode;
    configurationChanged_.emit();
    configurationChangeNotified();
}

void ToolbarModel::setVisible(bool visible) {
    if (configuration_.isVisible == visible) return;
    configuration_.isVisible = visible;
    configurationChanged_.emit();
    configurationChangeNotified();
}

// The order matters: the migrations must see the restored arrangement, and persistence starts last
// so that the intermediate steps aren't stored one by one. The defaults must be set before this
// call, and the main loop before any later change.
void ToolbarModel::attach() {
    restoreConfiguration();
    restoreExpandedToolbarItems();
    migrateZoomToThemesAndSettings();
    migrateSidebarItemsForOlderSystems();
    beginToolbarPersistence();
}

void ToolbarModel::restoreConfiguration() {
    auto& defaults = *dependencies_.defaults;
    std::optional<ToolbarConfiguration> stored;
    if (auto own = defaults.object(kToolbarConfigurationKey)) stored = ToolbarConfiguration::fromDictionary(*own);
    // The foreign settings count only when our own are absent or no dictionary.
    if (!stored) {
        if (auto foreign = defaults.object(kForeignToolbarConfigurationKey)) {
            stored = ToolbarConfiguration::fromForeignDictionary(*foreign);
        }
    }
    if (!stored) return;
    setDisplayMode(stored->displayMode);
    setVisible(stored->isVisible);
    if (stored->itemIdentifiers) setItemIdentifiers(*stored->itemIdentifiers);
}

void ToolbarModel::restoreExpandedToolbarItems() {
    // Runs after restoreConfiguration, so our own stored arrangement replaces one taken from the
    // foreign settings.
    if (auto stored = dependencies_.defaults->stringArrayValue(kToolbarItemIdentifiersKey)) setItemIdentifiers(*stored);
}

void ToolbarModel::migrateZoomToThemesAndSettings() {
    auto& defaults = *dependencies_.defaults;
    if (defaults.boolValue(kDidReplaceZoomWithThemesAndSettingsKey).value_or(false)) return;
    // Marked before looking at the items, so the replacement is tried only once, even when there
    // is nothing to replace. A user who adds the zoom item later keeps it.
    defaults.setBool(kDidReplaceZoomWithThemesAndSettingsKey, true);
    if (contains(toolbar_item::themesAndSettings)) return;
    auto zoom = std::find(items_.begin(), items_.end(), toolbar_item::zoom);
    if (zoom == items_.end()) return;
    const auto index = std::size_t(zoom - items_.begin());
    removeItem(index);
    insertItem(std::string(toolbar_item::themesAndSettings), index);
}

void ToolbarModel::migrateSidebarItemsForOlderSystems() {
    using namespace toolbar_item;
    if (contains(sidebarTrackingSeparator)) return;
    // Only a bar that begins with exactly this pair is rearranged.
    if (items_.size() < 2 || items_[0] != toggleSidebar || items_[1] != sidebarMode) return;
    // The higher index goes first so that 0 still names the toggle. A bar of toggle, mode,
    // navigation becomes mode, flexible space, toggle, separator, navigation.
    removeItem(1);
    removeItem(0);
    insertItem(std::string(sidebarMode), 0);
    insertItem(std::string(flexibleSpace), 1);
    insertItem(std::string(toggleSidebar), 2);
    insertItem(std::string(sidebarTrackingSeparator), 3);
}

void ToolbarModel::beginToolbarPersistence() {
    persistenceReady_ = true;
    // Stores the result of restoring and migrating at once, without waiting for the main loop.
    persistExpandedToolbarItemIdentifiers();
    saveToolbarConfiguration();
    observesConfiguration_ = true;
}

void ToolbarModel::persistExpandedToolbarItemIdentifiers() {
    // The remembered placement goes in along with the items, because the sidebar-mode item is
    // missing from items_ while the sidebar is hidden.
    const auto expanded = SidebarToolbarItemOrder::expandedIdentifiers(items_, collapsedSidebarModePlacement);
    dependencies_.defaults->set(kToolbarItemIdentifiersKey, expanded);
}

void ToolbarModel::saveToolbarConfiguration() {
    dependencies_.defaults->set(kToolbarConfigurationKey, configuration_.dictionary());
}

void ToolbarModel::itemChangeNotified() {
    // A sidebar sync only hides or returns an item, which is no new arrangement to store.
    if (!persistenceReady_ || sidebarToolbarSyncInProgress) return;
    // Changes of one turn (a whole new arrangement) are stored once.
    if (itemChangePending_) return;
    itemChangePending_ = true;
    dependencies_.mainLoop->post(concurrency::MainJob([weak = WeakModel(self_)] {
        auto* self = lockModel(weak);
        if (!self) return;
        // Cleared before the callback, so that changes made by itemsDidChange post a job of their
        // own.
        self->itemChangePending_ = false;
        self->persistExpandedToolbarItemIdentifiers();
        if (self->itemsDidChange) self->itemsDidChange();
    }));
}

void ToolbarModel::configurationChangeNotified() {
    if (!observesConfiguration_) return;
    // Each change posts its own job, but the job reads the settings when it runs, so the last
    // state is the one that stays stored.
    dependencies_.mainLoop->post(concurrency::MainJob([weak = WeakModel(self_)] {
        if (auto* self = lockModel(weak)) self->saveToolbarConfiguration();
    }));
}

}  // namespace sorvane::document
