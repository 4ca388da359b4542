/*
 * Checks how the bridge makes, publishes, replaces and drops the model runtimes, using really
 * installed tiny models and a fake workspace. Activation takes a model store and leaves its
 * results in three places: the bridge's own runtime pointers, the workspace's providers and the
 * summary registry. The fixture's main loop has to be pumped for registration and unloading, which
 * run as tasks, so the helpers drive it before reading a result. The last tests cover termination,
 * where a drain shares the serial gate with running and queued jobs.
 */
#include "workspace/models/bridge/ModelServiceBridge.h"

#include "../TinyRuntimeModels.h"
#include "../media/MediaClips.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/defaults/UserDefaults.h"
#include "workspace/library/SettingsStore.h"
#include "workspace/models/bridge/EmbeddingRuntimeProvider.h"
#include "workspace/models/engine/NumericsVersion.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/models/selftest/SelfTestImage.h"
#include "workspace/semantic/SemanticEmbeddingProviding.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <string>

namespace sorvane::workspace {
namespace {

using concurrency::ManualMainLoop;
using test::startOn;
using tools::tinymodels::PlantedReply;
namespace fs = std::filesystem;

constexpr const char* kCaptionKey = "Workspace.mediaIndexing.captionEnabled";

// The workspace state as the bridge sees it, counting the semantic resets.
class FakeWorkspace final : public ModelServiceWorkspace {
public:
    // The settings sit on the same defaults object as the fixture's, so a setBool in a test shows
    // up through settings().
    FakeWorkspace(std::shared_ptr<ModelStore> store, std::shared_ptr<platform::UserDefaults> defaults)
        : store_(std::move(store)), settings_(std::move(defaults)) {}

    std::shared_ptr<ModelStore> modelStore() const override { return store_; }
    const SettingsStore& settings() const override { return settings_; }
    std::shared_ptr<SemanticEmbeddingProviding> semanticProvider() const override { return provider_; }
    void setSemanticProvider(std::shared_ptr<SemanticEmbeddingProviding> provider) override { provider_ = std::move(provider); }
    // Counts and nothing else: the provider stays in place, so a test can tell a reset from a
    // replaced or cleared provider.
    void resetSemanticProvider() override { ++resets; }
    const MediaCaptionProvider& mediaCaptionProvider() const override { return captions_; }
    void setMediaCaptionProvider(MediaCaptionProvider provider) override { captions_ = std::move(provider); }
    const std::function<void()>& refreshCaptionBinding() const override { return refresh_; }
    void setRefreshCaptionBinding(std::function<void()> refresh) override { refresh_ = std::move(refresh); }

    int resets = 0;

private:
    std::shared_ptr<ModelStore> store_;
    SettingsStore settings_;
    std::shared_ptr<SemanticEmbeddingProviding> provider_;
    MediaCaptionProvider captions_;
    std::function<void()> refresh_;
};

class ModelServiceBridgeTest : public ::testing::Test {
protected:
    ManualMainLoop main;
    SerialGate gate;
    LocalSummaryRuntimeRegistry registry{main.executor()};
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    // Declared after the loop, gate and registry it is built on, so that it is destroyed before
    // them.
    ModelServiceBridge bridge{main, gate, registry, {.threads = 1}};

    // Reading the registry is itself asynchronous, so the loop is pumped here. An empty result and
    // a null runtime both come back as null.
    std::shared_ptr<LocalSummaryGenerating> registered() {
        auto current = startOn(main, registry.current());
        EXPECT_TRUE(test::runToEnd(main, current));
        return current->result.value.value_or(nullptr);
    }
    template <class T>
    T finished(asio::awaitable<T> task) {
        auto call = startOn(main, std::move(task));
        EXPECT_TRUE(test::runToEnd(main, call));
        if (call->failed()) ADD_FAILURE() << "the call failed";
        return std::move(*call->result.value);
    }
    // The condition is never true, so the loop runs for the full 50 ms. It serves where nothing is
    // expected to happen and there is no event to wait for.
    void settle() { main.runUntil([] { return false; }, std::chrono::milliseconds(50)); }
};

TEST_F(ModelServiceBridgeTest, WithNoModelReadyNothingIsMade) {
    test::TempDir dir("sorvane-bridge");
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    // Only the catalog is taken from the generated models. This store has its own new folder and
    // no seed, so no model in it is installed.
    FakeWorkspace state(ModelStore::create(main, dir.path() / "store", std::nullopt, models.set.catalog), defaults);
    // With captions switched on, a missing caption provider can only be due to the missing model.
    defaults->setBool(kCaptionKey, true);
    bridge.activateReadyRuntimes(state);
    settle();
    EXPECT_FALSE(bridge.generationRuntime());
    EXPECT_FALSE(bridge.captionRuntime());
    EXPECT_FALSE(bridge.embeddingRuntime());
    EXPECT_FALSE(state.semanticProvider());
    EXPECT_FALSE(state.mediaCaptionProvider());
    EXPECT_EQ(state.resets, 0);
    EXPECT_FALSE(registered());
}

TEST_F(ModelServiceBridgeTest, AllModelsReadyWithCaptionsOnBindEveryRuntime) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    FakeWorkspace state(models.store, defaults);
    defaults->setBool(kCaptionKey, true);
    bridge.activateReadyRuntimes(state);

    const auto find = [&](LocalModelRole role) {
        for (const auto& d : models.set.catalog) {
            if (d.role == role) return d;
        }
        return LocalModelDescriptor{};
    };
    const auto embedding = find(LocalModelRole::textEmbedding);
    const auto generation = find(LocalModelRole::textSummary);
    ASSERT_TRUE(state.semanticProvider());
    const auto descriptor = finished(state.semanticProvider()->descriptor());
    ASSERT_TRUE(descriptor.ok());
    EXPECT_EQ(descriptor->dimension, 1024);
    EXPECT_EQ(descriptor->modelID, embedding.repository);
    // The numerics version is appended to the model's revision: revision "abc" with version 3
    // would read "abc+n3".
    EXPECT_EQ(descriptor->revision, embedding.revision + "+n" + std::to_string(engine::kNumericsVersion))
        << "vectors of other numerics never share an index";
    EXPECT_EQ(descriptor->notes->size(), 46u);
    EXPECT_EQ(state.resets, 1);
    EXPECT_TRUE(state.mediaCaptionProvider());
    const auto runtime = registered();
    ASSERT_TRUE(runtime) << "registered once the registration task ran";
    EXPECT_EQ(runtime->identifier(), "local:" + generation.repository + "@" + generation.revision);
    // The coordinator has to know the runtime by the same identifier as the registry.
    EXPECT_EQ(bridge.coordinator().summaryRuntimeID(), runtime->identifier());

    // The registered adapter reaches the summary runtime.
    auto summarized = finished(runtime->summarize("晨风科技今天在北京召开新品发布会。", SummaryGenerationConfig::defaultConfig()));
    ASSERT_TRUE(summarized.ok()) << summarized.error().message;
    EXPECT_EQ(*summarized, tools::tinymodels::kPlantedSentence);
    // An empty document list is refused without the runtime.
    const auto started = gate.startedOperationCount();
    const auto empty = finished(state.semanticProvider()->embedDocuments({}));
    EXPECT_FALSE(empty.ok());
    // The gate counts the jobs it starts, so an unchanged count shows that the refusal came before
    // any job was run.
    EXPECT_EQ(gate.startedOperationCount(), started);
}

TEST_F(ModelServiceBridgeTest, TheCaptionSettingDecidesTheProviderThroughTheRefreshBinding) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    auto state = std::make_shared<FakeWorkspace>(models.store, defaults);
    // Bound before activation, but the binding is not called until the setting has changed; up to
    // then the provider reflects the setting as activation found it.
    bridge.bindCaptionRefresh(state);
    bridge.activateReadyRuntimes(*state);
    EXPECT_TRUE(bridge.captionRuntime()) << "the runtime exists with the setting off";
    EXPECT_FALSE(state->mediaCaptionProvider());

    defaults->setBool(kCaptionKey, true);
    ASSERT_TRUE(state->refreshCaptionBinding());
    // Changing the setting does nothing by itself: the provider follows when this function is
    // called, which reads the setting and the runtime anew.
    state->refreshCaptionBinding()();
    EXPECT_TRUE(state->mediaCaptionProvider());

    // Without the runtime the refresh clears the provider.
    bridge.dropCaptionRuntime();
    EXPECT_TRUE(state->mediaCaptionProvider()) << "dropping leaves the provider to the caller's refresh";
    state->refreshCaptionBinding()();
    EXPECT_FALSE(state->mediaCaptionProvider());
    // True means that a runtime was made. A second call returns false and keeps the existing one,
    // so holders of the pointer stay current.
    EXPECT_TRUE(bridge.activateCaptionRuntime(models.store));
    const auto kept = bridge.captionRuntime();
    EXPECT_FALSE(bridge.activateCaptionRuntime(models.store));
    EXPECT_EQ(bridge.captionRuntime(), kept);
}

TEST_F(ModelServiceBridgeTest, TheSummaryRuntimeIsRegisteredOnceUntilItIsDropped) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    test::TempDir dir("sorvane-bridge");
    // An empty store with the same catalog: if the second activation took effect, the runtime
    // would be a different object.
    auto other = ModelStore::create(main, dir.path() / "other", std::nullopt, models.set.catalog);
    bridge.activateGenerationRuntime(models.store);
    auto first = bridge.generationRuntime();
    bridge.activateGenerationRuntime(other);
    EXPECT_EQ(bridge.generationRuntime(), first) << "a second activation does nothing, even with another store";
    auto registeredFirst = registered();
    ASSERT_TRUE(registeredFirst);
    const auto* firstAddress = first.get();
    const auto* firstAdapter = registeredFirst.get();

    bridge.dropGenerationRuntime();
    EXPECT_FALSE(bridge.generationRuntime());
    // A drop has to undo all three traces: the bridge's pointer, the coordinator's identifier and
    // the registry entry, the last one in a task that registered() waits for.
    EXPECT_FALSE(bridge.coordinator().summaryRuntimeID());
    EXPECT_FALSE(registered());
    {
        // Cleared from the registry and unloaded, nothing holds the runtime.
        const std::weak_ptr<GenerationRuntime> dropped = first;
        const std::weak_ptr<LocalSummaryGenerating> adapter = registeredFirst;
        first.reset();
        registeredFirst.reset();
        // The test's own references had to go first, or the weak pointers could not expire. The
        // loop keeps running because the last holders are tasks; 30 s is just an upper bound.
        ASSERT_TRUE(main.runUntil([&] { return dropped.expired() && adapter.expired(); }, std::chrono::seconds(30)));
    }
    bridge.activateGenerationRuntime(models.store);
    ASSERT_TRUE(bridge.generationRuntime());
    EXPECT_NE(bridge.generationRuntime().get(), firstAddress);
    const auto again = registered();
    ASSERT_TRUE(again);
    EXPECT_NE(again.get(), firstAdapter);
}

TEST_F(ModelServiceBridgeTest, EveryEmbeddingActivationReplacesTheProviderAndResetsTheIndex) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    FakeWorkspace state(models.store, defaults);
    bridge.activateEmbeddingRuntime(models.store, state);
    auto firstRuntime = bridge.embeddingRuntime();
    auto firstProvider = state.semanticProvider();
    bridge.activateEmbeddingRuntime(models.store, state);
    // The first runtime and provider are still held here, so the new ones cannot sit at the same
    // addresses and the comparison is sound.
    EXPECT_NE(bridge.embeddingRuntime(), firstRuntime);
    EXPECT_NE(state.semanticProvider(), firstProvider);
    EXPECT_EQ(state.resets, 2);
    // The replaced runtime is unloaded in a task that holds it to the end.
    const std::weak_ptr<EmbeddingRuntime> replaced = firstRuntime;
    firstRuntime.reset();
    firstProvider.reset();
    ASSERT_TRUE(main.runUntil([&] { return replaced.expired(); }, std::chrono::seconds(30)));

    bridge.dropEmbeddingRuntime(state);
    EXPECT_FALSE(bridge.embeddingRuntime());
    EXPECT_FALSE(state.semanticProvider());
    // Two activations and one drop make three resets: losing the provider invalidates the index
    // just as replacing it does.
    EXPECT_EQ(state.resets, 3);
    // With no provider set, a drop releases the runtime and resets nothing.
    bridge.activateEmbeddingRuntime(models.store, state);
    state.setSemanticProvider(nullptr);
    bridge.dropEmbeddingRuntime(state);
    EXPECT_FALSE(bridge.embeddingRuntime());
    // The fourth reset belongs to the activation just above; the drop after the provider was
    // cleared adds none.
    EXPECT_EQ(state.resets, 4);
    // Gives tasks started by the last drop time to run before the workspace and models go away.
    settle();
}

struct RoutingCase {
    std::string name;
    // A function rather than a path, because the file goes into a temporary folder that does not
    // exist until the test runs.
    std::function<fs::path(const test::TempDir&)> make;
    std::vector<double> timestamps;  // of the hits; empty: no hits
};

// Reuses the bridge fixture and adds the parameter, without turning the other tests of that
// fixture into parameterized ones.
class CaptionProviderRoutingTest : public ModelServiceBridgeTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(CaptionProviderRoutingTest, TheExtensionDecidesBetweenVideoAndImage) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    test::TempDir dir("sorvane-routing");
    const fs::path file = GetParam().make(dir);
    bridge.activateCaptionRuntime(models.store);
    // Built straight from the runtime, so neither the workspace nor the caption setting plays a
    // part.
    const auto provider = makeMediaCaptionProvider(bridge.captionRuntime());
    const auto hits = finished(provider(file));
    // Has to stop the test on a mismatch, since the loop below indexes the expected timestamps by
    // hit.
    ASSERT_EQ(hits.size(), GetParam().timestamps.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_DOUBLE_EQ(hits[i].timestamp, GetParam().timestamps[i]);
        EXPECT_EQ(hits[i].text, tools::tinymodels::kPlantedCaption);
        EXPECT_EQ(hits[i].confidence, 1.0);
    }
}

fs::path picture(const test::TempDir& dir, const std::string& name) {
    const fs::path path = dir.path() / name;
    SelfTestImage::write(path);
    return path;
}

fs::path clip(const test::TempDir& dir, const std::string& name) {
    const fs::path path = dir.path() / name;
    // ffmpeg draws two seconds of its test pattern, 20 frames at 10 per second. The container is
    // named explicitly, so the file is an MP4 whatever extension the caller chose.
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=10", "-pix_fmt", "yuv420p", "-f", "mp4",
                    path.string()});
    return path;
}

// An image gives one hit at time 0 and the clip one at 0.75, so the timestamp reveals which route
// was taken. The broken files must give an empty list by a normal return: a thrown error would be
// reported by finished().
INSTANTIATE_TEST_SUITE_P(
    Files, CaptionProviderRoutingTest,
    ::testing::Values(RoutingCase{"CapitalMovIsAVideo", [](const auto& dir) { return clip(dir, "clip.MOV"); }, {0.75}},
                      RoutingCase{"PngIsAnImage", [](const auto& dir) { return picture(dir, "circle.png"); }, {0.0}},
                      RoutingCase{"NoExtensionIsAnImage", [](const auto& dir) { return picture(dir, "circle"); }, {0.0}},
                      RoutingCase{"AFailingCaptionGivesNoHits",
                                  [](const auto& dir) { return dir.write("broken.jpg", "not a picture"); }, {}},
                      RoutingCase{"AFailingVideoGivesNoHits",
                                  [](const auto& dir) { return dir.write("broken.mp4", "not a video"); }, {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ModelServiceBridgeTest, TheDrainOfAnIdleGateShutsItForLaterJobs) {
    auto drain = startOn(main, bridge.prepareModelRuntimesForTermination());
    ASSERT_TRUE(test::runToEnd(main, drain));
    EXPECT_FALSE(drain->failed());
    // Shutting the gate is lasting: a job that arrives after the drain is cancelled instead of
    // run. The lambda captures nothing, so its coroutine does not depend on the lambda object
    // staying alive.
    auto later = startOn(main, gate.run([]() -> asio::awaitable<int> { co_return 1; }));
    ASSERT_TRUE(test::runToEnd(main, later));
    EXPECT_TRUE(later->cancelled());
}

// Blocks inside the engine's pool until the latch opens. The wait happens on a worker, which
// leaves the main loop free to be pumped meanwhile, and the pool is kept alive by the copies held
// here.
asio::awaitable<int> engineJob(std::shared_ptr<engine::ThreadPool> pool, std::latch* release) {
    auto work = [pool, release] {
        // One item in one chunk, so the latch is waited on once and parallelFor cannot return
        // before it opens.
        pool->parallelFor(1, 1, [release](std::size_t, std::size_t) { release->wait(); });
        return 7;
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(work));
}

TEST_F(ModelServiceBridgeTest, TheDrainWaitsForTheRunningJobWhileQueuedJobsFail) {
    auto pool = std::make_shared<engine::ThreadPool>(2);
    std::latch release(1);
    auto running = startOn(main, gate.run([&] { return engineJob(pool, &release); }));
    // The job must hold the gate before the others arrive; otherwise one of them could start
    // first.
    ASSERT_TRUE(main.runUntil([&] { return gate.activeCount() == 1; }, std::chrono::seconds(30)));
    auto queued1 = startOn(main, gate.run([]() -> asio::awaitable<int> { co_return 1; }));
    auto queued2 = startOn(main, gate.run([]() -> asio::awaitable<int> { co_return 2; }));
    ASSERT_TRUE(main.runUntil([&] { return gate.waitingCount() == 2; }, std::chrono::seconds(30)));
    auto drain = startOn(main, bridge.prepareModelRuntimesForTermination());
    // The third waiter is the drain itself: it takes a place at the gate behind the two queued
    // jobs.
    ASSERT_TRUE(main.runUntil([&] { return gate.waitingCount() == 3; }, std::chrono::seconds(30)));
    EXPECT_FALSE(drain->done) << "the running job holds the drain";
    EXPECT_FALSE(queued1->done);

    release.count_down();
    ASSERT_TRUE(test::runToEnd(main, drain));
    EXPECT_FALSE(drain->failed());
    // Checked without pumping the loop again, so the job must already have ended when the drain
    // did.
    ASSERT_TRUE(running->done) << "the running job ended before the drain";
    EXPECT_EQ(*running->result.value, 7);
    ASSERT_TRUE(test::runToEnd(main, queued1));
    ASSERT_TRUE(test::runToEnd(main, queued2));
    EXPECT_TRUE(queued1->cancelled());
    EXPECT_TRUE(queued2->cancelled());
    // Only the blocked job counts as started; the drain and the two cancelled jobs do not.
    EXPECT_EQ(gate.startedOperationCount(), 1);
}

}  // namespace
}  // namespace sorvane::workspace
