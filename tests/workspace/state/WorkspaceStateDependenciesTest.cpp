#include "WorkspaceStateHarness.h"

#include "workspace/github/StarsTokenProvider.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

// Runs `operation` on the harness's main loop and returns what it gave.
template <class T>
std::optional<T> await(test::WorkspaceStateHarness& harness, asio::awaitable<T> operation)
{
    std::optional<T> result;
    bool done = false;
    concurrency::spawnTask(harness.main.executor(), std::move(operation), [&](concurrency::TaskOutcome<T> outcome) {
        if (outcome.hasValue()) result.emplace(std::move(outcome.value()));
        done = true;
    });
    EXPECT_TRUE(harness.pumpUntil([&] { return done; }));
    return result;
}

// The standard factories make the real services; nothing else calls them yet,
// so a broken default would otherwise go unnoticed until a library opens.
TEST(WorkspaceStateDependenciesTest, StandardFactoriesMakeTheRealServices)
{
    test::WorkspaceStateHarness harness;
    const auto standard = WorkspaceStateDependencies::standard();
    const fs::path folder = harness.home / "indexes";
    fs::create_directories(folder);

    auto index = await(harness, standard.openSearchIndex(folder, "/lib"));
    ASSERT_TRUE(index && index->ok());
    EXPECT_EQ(index->value()->libraryID(), "/lib");
    EXPECT_TRUE(fs::exists(index->value()->databaseFileURL()));

    auto semantic = await(harness, standard.makeSemanticIndex(folder, "/lib", nullptr));
    ASSERT_TRUE(semantic && semantic->ok());
    EXPECT_NE(standard.makeHybridEngine(index->value(), semantic->value()), nullptr);

    const auto sync = standard.makeSyncService(SyncServiceConfiguration{.workingDirectory = harness.home.path()}, nullptr);
    EXPECT_NE(sync, nullptr);
    const auto stars = standard.makeStarsImport(StarsImportConfiguration{.outputDirectory = harness.home / "stars"},
                                                std::make_shared<NoStarsTokenProvider>(), {});
    EXPECT_TRUE(static_cast<bool>(stars));

    std::ofstream(harness.home / "a.md") << "text";
    auto read = await(harness, standard.readDocument(harness.home / "a.md"));
    ASSERT_TRUE(read && read->text);
    EXPECT_EQ(*read->text, "text");
    EXPECT_FALSE(standard.pasteboard);
    EXPECT_FALSE(standard.folderPicker);
}

}  // namespace
}  // namespace sorvane::workspace
