#pragma once

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/MainLoop.h"
#include "workspace/models/LazyModelLoader.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/engine/EmbeddingModel.h"

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace {

struct EmbeddingRuntimeOptions {
    std::size_t threads = 0;  // engine threads; 0: one per processor
};

/// Turns texts into embedding vectors with the local embedding model. An actor
/// like GenerationRuntime: the store is read on the main loop, the load is a
/// gate job of its own and so is every batch of ten texts, so other model jobs
/// can run between two batches. There is no time limit: a batch that runs
/// always runs to its end; a caller's cancellation takes effect at the gate or
/// after a batch, and nothing is returned for the batches already done.
class EmbeddingRuntime : public concurrency::Actor {
public:
    /// Fixed for every instance.
    struct Limits {
        static constexpr std::size_t maxCharactersPerText = 4000;
        static constexpr std::size_t batchSize = 10;
    };
    /// Put in front of every search query (39 characters).
    static constexpr const char* kQueryInstruction = "Instruct: 给定一条搜索查询，检索与查询语义相关的段落\nQuery: ";

    using Options = EmbeddingRuntimeOptions;

    EmbeddingRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate,
                     Options options = {});

    /// One unit vector per text, in order, each text cut to its first 4000
    /// characters (not trimmed). The model is found and loaded even for an empty
    /// list. Throws LocalRuntimeError (modelNotReady, loadFailed),
    /// operation_aborted (gate shut, caller cancelled, model unloaded during the
    /// load), or what the engine threw inside a batch.
    asio::awaitable<std::vector<std::vector<float>>> embedDocuments(std::vector<std::string> texts);

    /// As embedDocuments, with the query instruction in front of each query.
    /// Throws LocalRuntimeError::emptyInput for an empty list (the store is not asked).
    asio::awaitable<std::vector<std::vector<float>>> embedQueries(std::vector<std::string> queries);

    asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> loadContainer();
    asio::awaitable<void> unload();

    /// Called on the actor after each batch's vectors are in (a test seam).
    std::function<void(std::size_t batch)> onBatchDone;

private:
    asio::awaitable<std::vector<std::vector<float>>> embedOnActor(std::vector<std::string> texts);
    asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> loadOnActor();
    static asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> makeContainer(std::filesystem::path folder,
                                                                                  std::size_t threads);
    static asio::awaitable<std::vector<std::vector<float>>> batchJob(std::shared_ptr<engine::EmbeddingModel> model,
                                                                     std::vector<std::string> batch);

    concurrency::MainLoop& main_;
    std::shared_ptr<ModelStore> store_;
    SerialGate& gate_;
    Options options_;
    LazyModelLoader<std::shared_ptr<engine::EmbeddingModel>> loader_;
};

}  // namespace sorvane::workspace
