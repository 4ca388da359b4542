/*
 * Checks three functions behind the workspace window without opening one: the toolbar items a
 * route lists, the steps a change of route asks for, and the content size that fits a work area.
 * Inputs are plain values and results are compared whole. The route changes run as journeys that
 * share one memory, so what a step expects also depends on the steps before it.
 */
#include "workspace/ui/window/core/WorkspaceToolbarLayout.h"
#include "workspace/ui/window/core/WorkspaceWindowSizing.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

const std::vector<std::string> kTail = {kToolbarNavigation, kToolbarFlexibleSpace, kToolbarReading,
                                        kToolbarAppearance, kToolbarInfo,          kToolbarShare,
                                        kToolbarEdit,       kToolbarSearch,        kToolbarSettings};

// Takes the head by value so the tail common to these routes can be appended to the copy; a case
// then spells out the leading items alone.
std::vector<std::string> with(std::vector<std::string> head)
{
    head.insert(head.end(), kTail.begin(), kTail.end());
    return head;
}

TEST(WorkspaceToolbarLayout, ListsItemsPerRouteKind)
{
    EXPECT_EQ(workspaceToolbarIdentifiers(WorkspaceRoute::welcome, false),
              (std::vector<std::string>{kToolbarFlexibleSpace, kToolbarSettings}));
    EXPECT_EQ(workspaceToolbarIdentifiers(WorkspaceRoute::welcome, true),
              (std::vector<std::string>{kToolbarFlexibleSpace, kToolbarSettings}));
    EXPECT_EQ(workspaceToolbarIdentifiers(WorkspaceRoute::search, true), with({kToolbarTitle}));
    EXPECT_EQ(workspaceToolbarIdentifiers(WorkspaceRoute::reader, false),
              with({kToolbarToggleSidebar, kToolbarTitle, kToolbarSidebarSeparator}));
}

struct Step {
    WorkspaceRoute route;
    // An empty width still expects the guide to ask for growth, just as a width of 1060 does.
    std::optional<int> width;
    WorkspaceRouteSteps expected;
};

TEST(WorkspaceToolbarLayout, RouteChangesCollapseRebuildGrowAndPlaceTheDividerOnce)
{
    // collapse, rebuild, grow, divider, release focus
    const std::vector<std::pair<const char*, std::vector<Step>>> journeys = {
        {"welcome to guide to reader to collections",
         {{WorkspaceRoute::welcome, 1060, {true, false, false, false, true}},
          {WorkspaceRoute::guide, 1060, {false, true, true, true, true}},
          {WorkspaceRoute::reader, 1440, {false, false, false, false, true}},
          {WorkspaceRoute::collections, 1200, {false, false, false, false, true}}}},
        {"welcome straight to search, then reader",
         {{WorkspaceRoute::search, 1060, {true, true, true, false, false}},
          {WorkspaceRoute::stars, 1440, {true, false, false, false, false}},
          {WorkspaceRoute::reader, 1440, {false, true, false, true, true}},
          {WorkspaceRoute::welcome, 1440, {true, true, false, false, true}}}},
        {"no window grows", {{WorkspaceRoute::guide, std::nullopt, {false, true, true, true, true}}}},
        {"a width just at the limit stays", {{WorkspaceRoute::reader, 1150, {false, true, false, true, true}}}},
    };
    for (const auto& [name, steps] : journeys) {
        SCOPED_TRACE(name);
        // Starts anew for each journey. Within one, it is why reader after guide expects no second
        // rebuild or divider, while reader after stars expects both.
        WorkspaceWindowRouteMemory memory;
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(rawValue(step.route)));
            EXPECT_EQ(workspaceRouteDidChange(memory, step.route, step.width), step.expected);
        }
    }
}

TEST(WorkspaceWindowSizing, FitsTheWantedSizeIntoTheWorkArea)
{
    EXPECT_EQ(fittedWorkspaceContentSize(kWorkspaceStartSize, WorkspaceSize{1600, 1200}), kWorkspaceStartSize);
    // The height loses 70 of the area's 900 and becomes 830, while 1440 fits into 1600 and stays.
    // Without a work area the result is still bounded, at 1380 by 830.
    EXPECT_EQ(fittedWorkspaceContentSize(kWorkspaceLibrarySize, WorkspaceSize{1600, 900}), (WorkspaceSize{1440, 830}));
    EXPECT_EQ(fittedWorkspaceContentSize(kWorkspaceLibrarySize, std::nullopt), (WorkspaceSize{1380, 830}));
}

}  // namespace
}  // namespace sorvane::workspace
