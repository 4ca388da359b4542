/*
 * Checks that the coordinator keeps one recorded identifier for the summary runtime and calls the
 * registry only when that identifier changes. RecordingRegistry supplies the two hooks as
 * coroutines, and nothing reaches `calls` until a test pumps the ManualMainLoop. The recorded
 * identifier is checked separately from the calls, because it stays set even when the registry
 * throws.
 */
#include "workspace/library/ModelLifecycleCoordinator.h"

#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// Stands in for the summaries' registry: records what reaches it.
struct RecordingRegistry {
    std::vector<std::string> calls;
    bool failNext = false;

    // The hooks capture this object's address, so a registry has to be declared before the
    // coordinator that uses it and must not move.
    ModelLifecycleCoordinator::Registry hooks() {
        return {[this](ModelLifecycleCoordinator::Runtime runtime) { return record(runtime ? "register" : "register null"); },
                [this] { return record("clear"); }};
    }
    asio::awaitable<void> record(std::string call) {
        // The flag clears itself, so one call fails and later ones succeed. The throw comes before
        // the push, so a failed call leaves no entry.
        if (std::exchange(failNext, false)) throw std::runtime_error("registry gone");
        calls.push_back(std::move(call));
        co_return;
    }
};

std::shared_ptr<LocalSummaryGenerating> someRuntime() {
    // Any non-null pointer will do: the coordinator only passes it on.
    return std::shared_ptr<LocalSummaryGenerating>(reinterpret_cast<LocalSummaryGenerating*>(0x1), [](auto*) {});
}

TEST(ModelLifecycleCoordinatorTest, RegistersEachIdentifierOnceAndClearsOnlyWhatItRecorded) {
    concurrency::ManualMainLoop main;
    RecordingRegistry registry;
    ModelLifecycleCoordinator coordinator(main, registry.hooks());
    EXPECT_FALSE(coordinator.summaryRuntimeID());

    coordinator.unregisterSummaryRuntime();
    main.runUntilIdle();
    EXPECT_TRUE(registry.calls.empty()) << "nothing recorded, nothing cleared";

    coordinator.registerSummaryRuntime("local:a@1", someRuntime());
    EXPECT_TRUE(registry.calls.empty()) << "registration completes after the call returns";
    main.runUntilIdle();
    coordinator.registerSummaryRuntime("local:a@1", someRuntime());
    main.runUntilIdle();
    EXPECT_EQ(registry.calls, std::vector<std::string>{"register"});
    EXPECT_EQ(coordinator.summaryRuntimeID(), "local:a@1");

    // A new identifier registers again without a clear in between. Of the two unregister calls
    // only the first finds an identifier, hence a single "clear".
    coordinator.registerSummaryRuntime("local:b@2", someRuntime());
    coordinator.unregisterSummaryRuntime();
    coordinator.unregisterSummaryRuntime();
    main.runUntilIdle();
    EXPECT_EQ(registry.calls, (std::vector<std::string>{"register", "register", "clear"}));
    EXPECT_FALSE(coordinator.summaryRuntimeID());
}

TEST(ModelLifecycleCoordinatorTest, AFailingRegistryLeavesTheRecordedIdentifier) {
    concurrency::ManualMainLoop main;
    RecordingRegistry registry;
    ModelLifecycleCoordinator coordinator(main, registry.hooks());
    registry.failNext = true;
    coordinator.registerSummaryRuntime("local:a@1", someRuntime());
    main.runUntilIdle();
    EXPECT_TRUE(registry.calls.empty());
    EXPECT_EQ(coordinator.summaryRuntimeID(), "local:a@1") << "logged; the switch stays where the caller set it";
}

}  // namespace
}  // namespace sorvane::workspace
