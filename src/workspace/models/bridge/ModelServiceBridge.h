#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/library/ModelLifecycleCoordinator.h"
#include "workspace/models/CaptionRuntime.h"
#include "workspace/models/EmbeddingRuntime.h"
#include "workspace/models/GenerationRuntime.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/bridge/ModelServiceWorkspace.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>

namespace sorvane::workspace {

class LocalSummaryRuntimeRegistry;

/// How the runtimes the bridge makes run their engines.
struct ModelServiceBridgeOptions {
    std::size_t threads = 0;  // engine threads of each runtime; 0: one per processor
};

/// Decides which model runtimes exist and hands them to the workspace: the
/// summary runtime to the summaries' registry, the embedding runtime to the
/// state's semantic provider, the caption runtime to the state's caption
/// provider while caption indexing is on. The application makes one for the
/// process and passes it to whoever needs it. Main thread; no operation waits
/// for model work or throws. Every runtime shares the gate given here.
class ModelServiceBridge {
public:
    using Options = ModelServiceBridgeOptions;

    /// `gate` and `registry` outlive the bridge.
    ModelServiceBridge(concurrency::MainLoop& main, SerialGate& gate, LocalSummaryRuntimeRegistry& registry,
                       Options options = {});
    ModelServiceBridge(const ModelServiceBridge&) = delete;
    ModelServiceBridge& operator=(const ModelServiceBridge&) = delete;

    /// Refreshes the store's states from disk, makes every runtime whose model
    /// is ready, then refreshes the caption provider.
    void activateReadyRuntimes(ModelServiceWorkspace& state);
    /// Makes and registers the summary runtime unless one is registered.
    void activateGenerationRuntime(std::shared_ptr<ModelStore> store);
    /// Makes the caption runtime unless one exists; true when it made one.
    bool activateCaptionRuntime(std::shared_ptr<ModelStore> store);
    /// Replaces the embedding runtime (the old one unloads in a task) and the
    /// state's semantic provider, then resets the state's semantic index.
    void activateEmbeddingRuntime(std::shared_ptr<ModelStore> store, ModelServiceWorkspace& state);
    /// Sets the state's caption provider when caption indexing is on, the caption
    /// model is ready and the caption runtime exists; clears it otherwise.
    void refreshCaptionProvider(ModelServiceWorkspace& state);
    /// Sets the state's refresh binding to refreshCaptionProvider for that state,
    /// holding it weakly.
    void bindCaptionRefresh(const std::shared_ptr<ModelServiceWorkspace>& state);

    /// Unregisters the summary runtime, then releases it and unloads it in a task.
    void dropGenerationRuntime();
    /// Releases the caption runtime and unloads it in a task; the caller
    /// refreshes the caption provider.
    void dropCaptionRuntime();
    /// Releases the embedding runtime and unloads it in a task; clears the
    /// state's semantic provider and resets its index when one was set.
    void dropEmbeddingRuntime(ModelServiceWorkspace& state);

    /// Shuts the gate for good (queued jobs fail with operation_aborted), waits
    /// for the running job to end, then for every engine thread pool to go idle.
    /// Any executor; unloads nothing.
    asio::awaitable<void> prepareModelRuntimesForTermination();
    /// The same for any gate, bridge or not (the self test has none).
    static asio::awaitable<void> drain(SerialGate& gate);

    const ModelLifecycleCoordinator& coordinator() const { return coordinator_; }
    const std::shared_ptr<GenerationRuntime>& generationRuntime() const { return generationRuntime_; }
    const std::shared_ptr<CaptionRuntime>& captionRuntime() const { return captionRuntime_; }
    const std::shared_ptr<EmbeddingRuntime>& embeddingRuntime() const { return embeddingRuntime_; }

private:
    template <class Runtime>
    void unloadInTask(std::shared_ptr<Runtime> runtime);

    concurrency::MainLoop& main_;
    SerialGate& gate_;
    Options options_;
    ModelLifecycleCoordinator coordinator_;
    std::shared_ptr<GenerationRuntime> generationRuntime_;
    std::shared_ptr<CaptionRuntime> captionRuntime_;
    std::shared_ptr<EmbeddingRuntime> embeddingRuntime_;
};

/// The caption provider of a caption runtime: files ending in mp4, mov, m4v or
/// webm (any case) are captioned as videos, everything else as an image (one
/// hit at time 0 with confidence 1, none for an empty caption). A failure gives
/// no hits and is logged with the file's name and the error.
MediaCaptionProvider makeMediaCaptionProvider(std::shared_ptr<CaptionRuntime> runtime);

}  // namespace sorvane::workspace
