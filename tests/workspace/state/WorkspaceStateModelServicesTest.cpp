// The workspace state as the model service bridge reads and sets it.
#include "WorkspaceStateHarness.h"

#include "workspace/state/WorkspaceStateModelServices.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

TEST(WorkspaceStateModelServices, ReadsAndSetsTheStatesModelFields)
{
    test::WorkspaceStateHarness harness;
    harness.start();
    auto services = std::make_shared<WorkspaceStateModelServices>(harness.state);
    WorkspaceState& state = *harness.state;

    EXPECT_EQ(services->modelStore(), state.modelStore);
    EXPECT_EQ(&services->settings(), &state.settings);
    EXPECT_EQ(services->semanticProvider(), nullptr);

    int refreshed = 0;
    services->setRefreshCaptionBinding([&] { ++refreshed; });
    ASSERT_TRUE(state.refreshCaptionBinding);
    services->refreshCaptionBinding()();
    EXPECT_EQ(refreshed, 1);

    bool asked = false;
    services->setMediaCaptionProvider([&](std::filesystem::path) -> asio::awaitable<std::vector<MediaTextHit>> {
        asked = true;
        co_return std::vector<MediaTextHit>{};
    });
    EXPECT_TRUE(state.mediaCaptionProvider);
    services->setMediaCaptionProvider({});
    EXPECT_FALSE(state.mediaCaptionProvider);
    EXPECT_FALSE(asked);

    // Without a library, resetting the provider opens nothing and leaves no task.
    services->resetSemanticProvider();
    harness.pumpUntilIdle();
    EXPECT_EQ(state.semanticIndex, nullptr);
    EXPECT_FALSE(state.hasRunningTask());
}

}  // namespace
}  // namespace sorvane::workspace
