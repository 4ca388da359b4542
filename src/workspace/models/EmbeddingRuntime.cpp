/*
 * Turns document texts and search queries into vectors with the local embedding model. Queries get
 * an instruction prefix and then take the same path as documents: find the folder on the main
 * loop, load through the gate, clean and cut the texts, then embed them slice by slice. Each slice
 * is a separate gate job whose work runs on a worker thread, and its vectors are appended in input
 * order. Cancellation is looked at between slices, and it discards the whole result.
 */
#include "workspace/models/EmbeddingRuntime.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/TokenizerFolderLoader.h"
#include "platform/text/Utf8.h"
#include "workspace/models/detail/RuntimeText.h"

#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/this_coro.hpp>

namespace sorvane::workspace {

// The loader gets the thread count by value, so its lambda does not depend on the constructor's
// parameter after construction.
EmbeddingRuntime::EmbeddingRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate,
                                   Options options)
    : main_(main),
      store_(std::move(store)),
      gate_(gate),
      options_(options),
      loader_([threads = options.threads](std::filesystem::path folder) { return makeContainer(std::move(folder), threads); }) {}

asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> EmbeddingRuntime::makeContainer(std::filesystem::path folder,
                                                                                          std::size_t threads) {
    auto load = [folder, threads] { return engine::EmbeddingModel::load(folder, TokenizerFolderLoader{}, threads); };
    try {
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(load));
    } catch (const std::exception& error) {
        throw LocalRuntimeError::loadFailed(LocalModelRole::textEmbedding, error.what());
    }
}

asio::awaitable<std::vector<std::vector<float>>> EmbeddingRuntime::embedDocuments(std::vector<std::string> texts) {
    return call(embedOnActor(std::move(texts)));
}

asio::awaitable<std::vector<std::vector<float>>> EmbeddingRuntime::embedQueries(std::vector<std::string> queries) {
    // Checked before the prefix is added and before any lookup, so an empty query list fails
    // without touching the model.
    if (queries.empty()) throw LocalRuntimeError::emptyInput();
    // The prefix is added before embedOnActor cuts the text, so its 39 characters count towards
    // the 4000: at most 3961 characters of the query itself remain.
    for (auto& query : queries) query = std::string(kQueryInstruction) + query;
    co_return co_await embedDocuments(std::move(queries));
}

asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> EmbeddingRuntime::loadContainer() { return call(loadOnActor()); }

asio::awaitable<void> EmbeddingRuntime::unload() { return loader_.unload(); }

asio::awaitable<std::shared_ptr<engine::EmbeddingModel>> EmbeddingRuntime::loadOnActor() {
    auto lookUp = [store = store_] { return store->modelDirectory(LocalModelRole::textEmbedding); };
    const auto installed = co_await concurrency::runOn(main_.executor(), std::move(lookUp));
    if (!installed) throw LocalRuntimeError::modelNotReady(LocalModelRole::textEmbedding);
    auto loader = &loader_;
    auto job = [loader, folder = installed->folder, epoch = installed->epoch] { return loader->load(folder, epoch); };
    co_return co_await gate_.run(std::move(job));
}

// Static, so a queued batch needs nothing from the runtime. The lambda owns copies of the model
// pointer and the texts, which must stay valid on the worker thread.
asio::awaitable<std::vector<std::vector<float>>> EmbeddingRuntime::batchJob(std::shared_ptr<engine::EmbeddingModel> model,
                                                                            std::vector<std::string> batch) {
    auto embed = [model, batch] { return model->embed(batch); };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(embed));
}

asio::awaitable<std::vector<std::vector<float>>> EmbeddingRuntime::embedOnActor(std::vector<std::string> texts) {
    auto model = co_await loadOnActor();
    // Invalid UTF-8 is dealt with before the cut, so the character limit is counted on the
    // sanitized text.
    for (auto& text : texts) text = detail::firstCharacters(platform::sanitizeUtf8(text), Limits::maxCharactersPerText);
    std::vector<std::vector<float>> out;
    if (texts.empty()) co_return out;
    // Stops co_await from throwing by itself on cancellation, which leaves the decision to the
    // explicit check after each batch.
    co_await asio::this_coro::throw_if_cancelled(false);
    // With 23 texts the slices are [0, 10), [10, 20) and [20, 23), numbered 0 to 2; std::min keeps
    // the last one inside the list.
    for (std::size_t begin = 0, batch = 0; begin < texts.size(); begin += Limits::batchSize, ++batch) {
        const std::size_t end = std::min(texts.size(), begin + Limits::batchSize);
        std::vector<std::string> slice(texts.begin() + std::ptrdiff_t(begin), texts.begin() + std::ptrdiff_t(end));
        auto job = [model, slice] { return batchJob(model, slice); };
        auto vectors = co_await gate_.run(std::move(job));
        for (auto& vector : vectors) out.push_back(std::move(vector));
        if (onBatchDone) onBatchDone(batch);
        // A caller's cancellation reaches the strand as a posted job: let one
        // that came during the batch land before looking.
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        // This check also follows the last batch, so a cancellation seen here throws even when
        // every vector is ready.
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) {
            throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        }
    }
    co_return out;
}

}  // namespace sorvane::workspace
