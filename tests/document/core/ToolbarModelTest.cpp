/*
 * Follows the toolbar arrangement from the stored preferences into the model and back. Each model
 * works on in-memory defaults and a main loop that the test turns by hand; changes made after
 * attaching reach the defaults when that loop runs, so the tests run it before they look. The item
 * list and the configuration have separate keys, and a change to one must leave the other's key
 * alone.
 */
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/core/ToolbarModel.h"
#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {
namespace {

using Ids = std::vector<std::string>;
using namespace toolbar_item;

// Made into std::string once, so that the expected lists can mix them with literals.
const std::string kFlex(flexibleSpace);
const std::string kToggle(toggleSidebar);
const std::string kTracking(sidebarTrackingSeparator);

TEST(ToolbarItemIdentifiersTest, DefaultListHasTheLeadingGroupAndNoFixedSpaces) {
    EXPECT_EQ(defaultToolbarItemIdentifiers(),
              (Ids{"SidebarMode", kFlex, kToggle, kTracking, "Navigation", kFlex, "OpenActions", "ThemesAndSettings",
                   "Inspector", "Share", "EditDocument", "Search"}));
}

TEST(ToolbarItemIdentifiersTest, AllowedListGainsOpenInLLMAfterOpenOnlyWithAIApps) {
    const Ids without = allowedToolbarItemIdentifiers(false);
    EXPECT_EQ(without, (Ids{kToggle, "SidebarMenu", "SidebarMode", kTracking, "Navigation", kFlex,
                            std::string(space), "OpenActions", "OpenWith", "EditDocument", "Inspector", "Share",
                            "Search", "SearchForDocument", "PrintDocument", "ExportPDF", "ExportDocument",
                            "CopyMarkdown", "ThemesAndSettings", "Zoom", "AlwaysOnTop"}));
    Ids with = without;
    // Index 8 is where "OpenWith" stands, after the toggle, two sidebar items, the tracking
    // separator, "Navigation", two spaces and "OpenActions". The new entry therefore lands between
    // "OpenActions" and "OpenWith".
    with.insert(with.begin() + 8, "OpenInLLM");
    EXPECT_EQ(allowedToolbarItemIdentifiers(true), with);
}

class ToolbarModelTest : public testing::Test {
protected:
    std::unique_ptr<ToolbarModel> makeModel(bool hasAIApps = true) {
        ToolbarModel::Dependencies dependencies;
        dependencies.defaults = defaults;
        // The model gets a plain pointer to the fixture's loop, so a model must not outlive the
        // fixture. Those made in the tests are locals and go first.
        dependencies.mainLoop = &main;
        // The flag is captured by value because the model may call this after makeModel has
        // returned. Only openInLLM is ever refused.
        dependencies.makesItem = [hasAIApps](const std::string& id) { return hasAIApps || id != openInLLM; };
        return std::make_unique<ToolbarModel>(std::move(dependencies));
    }
    // A given list is stored before the model attaches; nullopt leaves the defaults as the test
    // prepared them. The loop runs before the return, so writes caused by attaching are over and
    // what a test sees later comes from its own changes.
    std::unique_ptr<ToolbarModel> attached(const std::optional<Ids>& stored, bool hasAIApps = true) {
        if (stored) defaults->set(kToolbarItemIdentifiersKey, *stored);
        auto model = makeModel(hasAIApps);
        model->attach();
        main.runUntilIdle();
        return model;
    }
    // The "absent" marker tells a missing key from a stored empty list, which is a valid
    // arrangement.
    Ids storedItems() const { return defaults->stringArrayValue(kToolbarItemIdentifiersKey).value_or(Ids{"absent"}); }

    concurrency::ManualMainLoop main;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
};

struct AttachCase {
    const char* name;
    std::optional<Ids> stored;
    // nullopt leaves the migration flag unset, as for a user who has not been through the
    // migration.
    std::optional<bool> zoomMigrated;
    Ids expected;
    bool hasAIApps = true;
};

class ToolbarAttachTest : public ToolbarModelTest, public testing::WithParamInterface<AttachCase> {};

TEST_P(ToolbarAttachTest, RestoresMigratesAndStoresTheArrangement) {
    const auto& c = GetParam();
    if (c.zoomMigrated) defaults->setBool(kDidReplaceZoomWithThemesAndSettingsKey, *c.zoomMigrated);
    auto model = attached(c.stored, c.hasAIApps);
    EXPECT_EQ(model->itemIdentifiers(), c.expected);
    // The store is compared as well as the model, because a migrated list has to be written back
    // and not only shown.
    EXPECT_EQ(storedItems(), c.expected);
    // Every attachment marks the Zoom migration as done.
    EXPECT_EQ(defaults->boolValue(kDidReplaceZoomWithThemesAndSettingsKey), true);
}

// In the older sidebar row, toggle then "SidebarMode" becomes "SidebarMode", flexible space,
// toggle, tracking separator, and "Navigation" follows unchanged. The pair is left alone when it
// stands in the other order or when the list already has a tracking separator, even at its end.
// For Zoom, the replacement needs an unset flag and no "ThemesAndSettings" in the list, and it
// changes just the first match.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolbarAttachTest,
    testing::Values(
        AttachCase{"NothingStoredGivesTheDefaults", std::nullopt, std::nullopt, defaultToolbarItemIdentifiers()},
        AttachCase{"AnEmptyListGivesAnEmptyBar", Ids{}, std::nullopt, Ids{}},
        AttachCase{"NoZoomStillSetsTheFlag", Ids{"Navigation", "Search"}, std::nullopt, Ids{"Navigation", "Search"}},
        AttachCase{"OnlyTheFirstOfTwoZoomsIsReplaced", Ids{"Zoom", "Search", "Zoom"}, std::nullopt,
                   Ids{"ThemesAndSettings", "Search", "Zoom"}},
        AttachCase{"AZoomAddedAfterTheMigrationStays", Ids{"Navigation", "Zoom"}, true, Ids{"Navigation", "Zoom"}},
        AttachCase{"AZoomBesideThemesAndSettingsStays", Ids{"Zoom", "ThemesAndSettings"}, std::nullopt,
                   Ids{"Zoom", "ThemesAndSettings"}},
        AttachCase{"OlderSidebarPairGetsTheLeadingGroup", Ids{kToggle, "SidebarMode", "Navigation"}, std::nullopt,
                   Ids{"SidebarMode", kFlex, kToggle, kTracking, "Navigation"}},
        AttachCase{"APairWithATrackingSeparatorIsLeftAlone", Ids{kToggle, "SidebarMode", "Navigation", kTracking},
                   std::nullopt, Ids{kToggle, "SidebarMode", "Navigation", kTracking}},
        AttachCase{"OtherPairsAreLeftAlone", Ids{"SidebarMode", kToggle}, std::nullopt, Ids{"SidebarMode", kToggle}},
        AttachCase{"OpenInLLMWithoutAIAppsMakesNoItem", Ids{"OpenActions", "OpenInLLM", "Search"}, std::nullopt,
                   Ids{"OpenActions", "Search"}, false},
        AttachCase{"OpenInLLMWithAIAppsStays", Ids{"OpenActions", "OpenInLLM"}, std::nullopt,
                   Ids{"OpenActions", "OpenInLLM"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarModelTest, AStoredValueOfTheWrongKindCountsAsAbsent) {
    // One element that is not a string spoils the whole list: ["Search", 3] gives the defaults,
    // not a bar with "Search" alone. The configuration is wrong in another way, a string where an
    // object belongs.
    defaults->set(kToolbarItemIdentifiersKey, nlohmann::json{"Search", 3});
    defaults->set(kToolbarConfigurationKey, "icons");
    auto model = attached(std::nullopt);
    EXPECT_EQ(model->itemIdentifiers(), defaultToolbarItemIdentifiers());
    EXPECT_EQ(model->configuration(), ToolbarConfiguration{});
}

TEST_F(ToolbarModelTest, TheOtherPlatformsConfigurationIsReadButNeverWritten) {
    const nlohmann::json foreign = {{"TB Display Mode", 1}, {"TB Is Shown", 0},
                                    {"TB Item Identifiers", {"Navigation", "Share"}}};
    defaults->set(kForeignToolbarConfigurationKey, foreign);
    auto model = attached(std::nullopt);
    // Display mode 1 is read as iconAndLabel, and the number 0 under "TB Is Shown" as hidden.
    EXPECT_EQ(model->configuration().displayMode, ToolbarDisplayMode::iconAndLabel);
    EXPECT_FALSE(model->configuration().isVisible);
    EXPECT_EQ(model->itemIdentifiers(), (Ids{"Navigation", "Share"}));
    // The foreign dictionary must come through unchanged, while what was read from it is stored
    // under our own key in our own format.
    EXPECT_EQ(defaults->object(kForeignToolbarConfigurationKey), foreign);
    EXPECT_EQ(defaults->object(kToolbarConfigurationKey),
              (nlohmann::json{{"displayMode", "iconAndLabel"}, {"isVisible", false}}));

    // Ours wins once it exists.
    defaults->set(kToolbarConfigurationKey, nlohmann::json{{"displayMode", "labelOnly"}, {"isVisible", true}});
    auto next = attached(std::nullopt);
    EXPECT_EQ(next->configuration().displayMode, ToolbarDisplayMode::labelOnly);
    EXPECT_TRUE(next->configuration().isVisible);
}

TEST_F(ToolbarModelTest, ConfigurationChangesStoreTheDictionaryAndItemChangesOnlyTheList) {
    auto model = attached(Ids{"Navigation", "Search"});
    int itemChanges = 0;
    model->itemsDidChange = [&] { ++itemChanges; };

    // The key is cleared first, so that finding it still missing after the loop has run proves the
    // insertion wrote the list alone.
    defaults->remove(kToolbarConfigurationKey);
    model->insertItem("Share", 1);
    main.runUntilIdle();
    EXPECT_EQ(storedItems(), (Ids{"Navigation", "Share", "Search"}));
    EXPECT_EQ(itemChanges, 1);
    EXPECT_FALSE(defaults->object(kToolbarConfigurationKey));

    // The same check the other way round: with the list's key cleared, a configuration change that
    // also wrote the list would show.
    defaults->remove(kToolbarItemIdentifiersKey);
    model->setVisible(false);
    EXPECT_FALSE(defaults->object(kToolbarConfigurationKey)) << "stored on the next turn";
    main.runUntilIdle();
    EXPECT_EQ(defaults->object(kToolbarConfigurationKey),
              (nlohmann::json{{"displayMode", "iconOnly"}, {"isVisible", false}}));
    model->setDisplayMode(ToolbarDisplayMode::labelOnly);
    main.runUntilIdle();
    EXPECT_EQ(defaults->object(kToolbarConfigurationKey),
              (nlohmann::json{{"displayMode", "labelOnly"}, {"isVisible", false}}));
    EXPECT_FALSE(defaults->object(kToolbarItemIdentifiersKey));
    // Still 1 from the insertion: hiding the bar and changing the display mode do not count as
    // item changes.
    EXPECT_EQ(itemChanges, 1);
}

TEST_F(ToolbarModelTest, ANewArrangementIsStoredOnceForTheWholeTurn) {
    auto model = attached(Ids{"Navigation"});
    int itemChanges = 0;
    model->itemsDidChange = [&] { ++itemChanges; };
    int writes = 0;
    // The comparison adds 1 for the item list's key and 0 for other keys, so writes of the
    // configuration are not counted.
    auto counting = defaults->changed().connect([&](const std::string& key) { writes += key == kToolbarItemIdentifiersKey; });
    // Three entries replace one, yet this must lead to one write and one notification. "Zoom"
    // stays in the list because the migration belongs to attaching, not to later changes.
    model->setItemIdentifiers({"Share", "Search", "Zoom"});
    main.runUntilIdle();
    counting.disconnect();
    EXPECT_EQ(storedItems(), (Ids{"Share", "Search", "Zoom"}));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(itemChanges, 1);
}

TEST_F(ToolbarModelTest, ChangesBeforePersistenceAndDuringTheSidebarSyncStoreNothing) {
    auto model = makeModel();
    model->removeItem(0);
    main.runUntilIdle();
    EXPECT_FALSE(defaults->object(kToolbarItemIdentifiersKey));

    model->beginToolbarPersistence();
    // Cleared after persistence has begun, so that the key can come back only through the removal
    // below.
    defaults->remove(kToolbarItemIdentifiersKey);
    model->sidebarToolbarSyncInProgress = true;
    model->removeItem(0);
    // The flag is down again before the loop runs. What counts is therefore its value at the
    // moment of the change, not when the deferred store would happen.
    model->sidebarToolbarSyncInProgress = false;
    main.runUntilIdle();
    EXPECT_FALSE(defaults->object(kToolbarItemIdentifiersKey));
}

TEST_F(ToolbarModelTest, TheStoredListKeepsTheSidebarModeItemTheHiddenSidebarTookOut) {
    auto model = attached(Ids{"Navigation", "Search"});
    model->collapsedSidebarModePlacement = SidebarToolbarItemOrder::Placement{0, true, {}, {"Navigation", "Search"}};
    // Takes out "Search". The live list becomes {"Navigation"}, while the stored one gets
    // "SidebarMode" and a flexible space back in front, so the item is not lost while the sidebar
    // is hidden.
    model->removeItem(1);
    main.runUntilIdle();
    EXPECT_EQ(storedItems(), (Ids{"SidebarMode", kFlex, "Navigation"}));
    EXPECT_EQ(model->itemIdentifiers(), (Ids{"Navigation"}));
}

TEST_F(ToolbarModelTest, DeferredWorkOfAGoneModelDoesNothing) {
    auto model = attached(Ids{"Navigation"});
    defaults->remove(kToolbarItemIdentifiersKey);
    model->removeItem(0);
    // The model goes while its store is still waiting in the loop. The deferred call has to notice
    // that, and the defaults outlive the model, so a stray write would be seen.
    model.reset();
    main.runUntilIdle();
    EXPECT_FALSE(defaults->object(kToolbarItemIdentifiersKey));
}

}  // namespace
}  // namespace sorvane::document
