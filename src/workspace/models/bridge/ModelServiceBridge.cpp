/*
 * Creates and releases the summary, caption and embedding runtimes and keeps the places that use
 * them in step. Activation reads the store's states and builds what is ready; a drop empties the
 * member first and leaves the unloading to a detached coroutine on the main executor. The caption
 * provider is worked out separately from its runtime, so a change to that runtime takes effect
 * only after refreshCaptionProvider. At termination the gate is shut before the engine's pools are
 * waited for.
 */
#include "workspace/models/bridge/ModelServiceBridge.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/log/Logger.h"
#include "workspace/library/SettingsStore.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/bridge/EmbeddingRuntimeProvider.h"
#include "workspace/models/bridge/GenerationRuntimeSummaryAdapter.h"
#include "workspace/models/engine/ThreadPool.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <algorithm>
#include <cctype>

namespace sorvane::workspace {

namespace {

// Gives null when no descriptor has the role, and the first match when several do. The result
// points at the entry and is no copy.
const LocalModelDescriptor* catalogEntry(const ModelStore& store, LocalModelRole role) {
    const auto& descriptors = store.descriptors();
    const auto found = std::find_if(descriptors.begin(), descriptors.end(), [role](const auto& d) { return d.role == role; });
    return found == descriptors.end() ? nullptr : &*found;
}

bool isReady(const ModelStore& store, LocalModelRole role) {
    const auto found = store.states().find(role);
    return found != store.states().end() && found->second == LocalModelState::ready();
}

// The shared pointer is taken by value, so the coroutine's frame keeps the runtime alive until
// unload ends, even when the bridge has already let go of it.
template <class Runtime>
asio::awaitable<void> unloadKeepingAlive(std::shared_ptr<Runtime> runtime) {
    co_await runtime->unload();
}

const platform::Logger& log() {
    static const platform::Logger logger{platform::appSubsystem(), "models"};
    return logger;
}

asio::awaitable<std::vector<MediaTextHit>> captionsOf(std::shared_ptr<CaptionRuntime> runtime, std::filesystem::path file) {
    std::string extension = file.extension().string();
    // extension() includes the dot: "Clip.MP4" gives ".MP4", then "MP4" here and "mp4" below,
    // which counts as video. A name without an extension stays empty and is treated as an image.
    if (!extension.empty()) extension.erase(0, 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const bool video = extension == "mp4" || extension == "mov" || extension == "m4v" || extension == "webm";
    std::string failure;
    try {
        if (video) co_return co_await runtime->captionVideo(file);
        std::string caption = co_await runtime->captionImage(file);
        if (caption.empty()) co_return std::vector<MediaTextHit>{};
        co_return std::vector<MediaTextHit>{{0.0, std::move(caption), 1.0}};
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // The provider answers no hits either way; the log tells a failure from
    // a picture with nothing to say.
    log().error("Caption of {} failed: {}", file.filename().string(), failure);
    co_return std::vector<MediaTextHit>{};
}

}  // namespace

// The callable shares ownership of the runtime, so a provider that is still set keeps it alive
// even after dropCaptionRuntime.
MediaCaptionProvider makeMediaCaptionProvider(std::shared_ptr<CaptionRuntime> runtime) {
    return [runtime](std::filesystem::path file) { return captionsOf(runtime, std::move(file)); };
}

ModelServiceBridge::ModelServiceBridge(concurrency::MainLoop& main, SerialGate& gate,
                                       LocalSummaryRuntimeRegistry& registry, Options options)
    : main_(main),
      gate_(gate),
      options_(options),
      coordinator_(main, {[&registry](ModelLifecycleCoordinator::Runtime runtime) {
                              return registry.registerRuntime(std::move(runtime));
                          },
                          [&registry] { return registry.clear(); }}) {}

template <class Runtime>
void ModelServiceBridge::unloadInTask(std::shared_ptr<Runtime> runtime) {
    // Null is a normal argument: callers pass on whatever std::exchange took from the member,
    // which is empty if no runtime was made.
    if (!runtime) return;
    // Nobody waits for the unload, and asio::detached discards an exception that escapes it.
    asio::co_spawn(main_.executor(), unloadKeepingAlive(std::move(runtime)), asio::detached);
}

void ModelServiceBridge::activateReadyRuntimes(ModelServiceWorkspace& state) {
    const auto store = state.modelStore();
    // The refresh comes first because the checks below read the recorded states. The caption
    // provider comes last because it needs the caption runtime to exist.
    store->refreshStates();
    if (isReady(*store, LocalModelRole::textSummary)) activateGenerationRuntime(store);
    if (isReady(*store, LocalModelRole::mediaCaption)) activateCaptionRuntime(store);
    if (isReady(*store, LocalModelRole::textEmbedding)) activateEmbeddingRuntime(store, state);
    refreshCaptionProvider(state);
}

void ModelServiceBridge::activateGenerationRuntime(std::shared_ptr<ModelStore> store) {
    // The registered id decides here, not generationRuntime_, so a summary runtime is built again
    // only once the old one is unregistered.
    if (coordinator_.summaryRuntimeID()) return;
    const auto* entry = catalogEntry(*store, LocalModelRole::textSummary);
    // Repository "org/model" at revision "abc" gives "local:org/model@abc". The runtime is
    // registered and the adapter named with this same string.
    const std::string identifier = entry ? "local:" + entry->repository + "@" + entry->revision : "local:unknown";
    generationRuntime_ = std::make_shared<GenerationRuntime>(main_, std::move(store), gate_,
                                                             GenerationRuntimeOptions{.threads = options_.threads});
    coordinator_.registerSummaryRuntime(identifier,
                                        std::make_shared<GenerationRuntimeSummaryAdapter>(generationRuntime_, identifier));
}

bool ModelServiceBridge::activateCaptionRuntime(std::shared_ptr<ModelStore> store) {
    if (captionRuntime_) return false;
    captionRuntime_ = std::make_shared<CaptionRuntime>(main_, std::move(store), gate_,
                                                       CaptionRuntimeOptions{.threads = options_.threads});
    return true;
}

void ModelServiceBridge::activateEmbeddingRuntime(std::shared_ptr<ModelStore> store, ModelServiceWorkspace& state) {
    // Unlike the other two activations this one does not stop at an existing runtime, so each
    // activateReadyRuntimes with a ready embedding model replaces it.
    unloadInTask(std::exchange(embeddingRuntime_, nullptr));
    const auto* entry = catalogEntry(*store, LocalModelRole::textEmbedding);
    embeddingRuntime_ = std::make_shared<EmbeddingRuntime>(main_, std::move(store), gate_,
                                                           EmbeddingRuntimeOptions{.threads = options_.threads});
    state.setSemanticProvider(std::make_shared<EmbeddingRuntimeProvider>(
        embeddingRuntime_, entry ? entry->repository : "unknown", entry ? entry->revision : "unknown"));
    // The reset follows the new provider, so that it finds the new one in place and not the old.
    state.resetSemanticProvider();
}

void ModelServiceBridge::refreshCaptionProvider(ModelServiceWorkspace& state) {
    // The runtime is checked besides the model's state, since a model can be ready before its
    // runtime is made or after it was dropped.
    const bool on = state.settings().captionIndexingEnabled() && isReady(*state.modelStore(), LocalModelRole::mediaCaption) &&
                    captionRuntime_ != nullptr;
    state.setMediaCaptionProvider(on ? makeMediaCaptionProvider(captionRuntime_) : MediaCaptionProvider{});
}

void ModelServiceBridge::bindCaptionRefresh(const std::shared_ptr<ModelServiceWorkspace>& state) {
    // The state holds this callback, so a strong pointer to the state inside it would form a cycle
    // and keep the state alive. The bridge is captured as a plain pointer and must outlive each
    // call of the binding.
    state->setRefreshCaptionBinding([this, weak = std::weak_ptr<ModelServiceWorkspace>(state)] {
        if (const auto strong = weak.lock()) refreshCaptionProvider(*strong);
    });
}

void ModelServiceBridge::dropGenerationRuntime() {
    // The local keeps the runtime alive while the registry lets go of its adapter; unloading
    // starts only after that, so it is no longer registered by then.
    auto runtime = std::exchange(generationRuntime_, nullptr);
    coordinator_.unregisterSummaryRuntime();
    unloadInTask(std::move(runtime));
}

void ModelServiceBridge::dropCaptionRuntime() { unloadInTask(std::exchange(captionRuntime_, nullptr)); }

void ModelServiceBridge::dropEmbeddingRuntime(ModelServiceWorkspace& state) {
    unloadInTask(std::exchange(embeddingRuntime_, nullptr));
    if (!state.semanticProvider()) return;
    state.setSemanticProvider(nullptr);
    state.resetSemanticProvider();
}

asio::awaitable<void> ModelServiceBridge::prepareModelRuntimesForTermination() { return drain(gate_); }

asio::awaitable<void> ModelServiceBridge::drain(SerialGate& gate) {
    // The gate has to close before the pools are checked: a job starting after they were seen idle
    // would give them new work.
    co_await gate.shutDown();
    // No model job starts any more; what an engine still has in hand ends here.
    auto idle = [] { engine::ThreadPool::waitUntilEveryPoolIsIdle(); };
    // The wait blocks its thread, so it runs on a worker and leaves the caller's executor, which
    // may be the main loop, free.
    co_await concurrency::runOn(concurrency::workerExecutor(), std::move(idle));
}

}  // namespace sorvane::workspace
