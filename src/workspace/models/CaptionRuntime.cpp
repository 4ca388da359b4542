/*
 * Turns a picture, or the sampled frames of a video, into short caption texts with the local
 * vision-language model. A call looks up the installed folder on the main loop, gets the model
 * through one gate job, then generates the caption in a second gate job under the time limit. A
 * video repeats that path frame by frame and gathers the captions that are not empty as timed
 * hits. Blocking engine work goes to worker threads, and the loader's model is shared between
 * calls by shared_ptr.
 */
#include "workspace/models/CaptionRuntime.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/ThinkBlocks.h"
#include "workspace/models/ThrowingTimeout.h"
#include "workspace/models/TokenizerFolderLoader.h"
#include "workspace/models/engine/VisionChatSession.h"

#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <system_error>

namespace sorvane::workspace {

namespace {

// Builds the same operation_aborted error that Asio uses for cancelled operations, so callers need
// to handle only one kind of cancellation.
std::system_error cancellation() {
    return std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
}

}  // namespace

// The loader's lambda takes the thread count from options_, because the parameter has been moved
// from by then. This relies on options_ being declared before loader_ in the class: members are
// initialised in declaration order.
CaptionRuntime::CaptionRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate,
                               Options options)
    : main_(main),
      store_(std::move(store)),
      gate_(gate),
      options_(std::move(options)),
      loader_([threads = options_.threads](std::filesystem::path folder) { return makeContainer(std::move(folder), threads); }) {}

asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> CaptionRuntime::makeContainer(std::filesystem::path folder,
                                                                                            std::size_t threads) {
    auto load = [folder, threads] {
        return engine::VisionLanguageModel::load(folder, TokenizerFolderLoader{}, threads);
    };
    try {
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(load));
    } catch (const std::exception& error) {
        // The text of the caught exception is kept but its type is replaced, so an engine or
        // tokenizer error during the load reaches callers as loadFailed.
        throw LocalRuntimeError::loadFailed(LocalModelRole::mediaCaption, error.what());
    }
}

asio::awaitable<std::string> CaptionRuntime::captionImage(std::filesystem::path image) {
    return call(captionImageOnActor(std::move(image)));
}

asio::awaitable<std::vector<MediaTextHit>> CaptionRuntime::captionVideo(std::filesystem::path video) {
    return call(captionVideoOnActor(std::move(video)));
}

asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> CaptionRuntime::loadContainer() { return call(loadOnActor()); }

// Takes no turn at the gate here. A caption already running holds its own shared_ptr to the model,
// so the model stays alive until that caption ends.
asio::awaitable<void> CaptionRuntime::unload() { return loader_.unload(); }

asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> CaptionRuntime::loadOnActor() {
    // The lambda holds its own shared_ptr, so the store outlives the wait for the main loop.
    auto lookUp = [store = store_] { return store->modelDirectory(LocalModelRole::mediaCaption); };
    const auto installed = co_await concurrency::runOn(main_.executor(), std::move(lookUp));
    if (!installed) throw LocalRuntimeError::modelNotReady(LocalModelRole::mediaCaption);
    auto loader = &loader_;
    auto job = [loader, folder = installed->folder, epoch = installed->epoch] { return loader->load(folder, epoch); };
    co_return co_await gate_.run(std::move(job));
}

asio::awaitable<std::string> CaptionRuntime::captionImageOnActor(std::filesystem::path image) {
    auto model = co_await loadOnActor();
    co_return co_await captionCall(std::move(model), std::move(image));
}

// The time limit starts here, after loadOnActor has returned, so a slow first load does not use up
// the caption's 60 seconds.
asio::awaitable<std::string> CaptionRuntime::captionCall(std::shared_ptr<engine::VisionLanguageModel> model,
                                                         std::filesystem::path image) {
    auto gate = &gate_;
    // The limit's stop token goes into the gate, and the gate gives the job the token that chatJob
    // hands to the session; this chain carries an expired limit to the decode loop. The job reads
    // options_ through this, so the runtime must outlive it.
    auto makeOperation = [this, gate, model, image](std::stop_token stop) {
        auto job = [this, model, image](std::stop_token token) { return chatJob(model, image, token); };
        return gate->run(std::move(job), std::move(stop));
    };
    const std::string reply =
        co_await ThrowingTimeout::run(main_.clock(), Limits::timeoutSecondsPerCall, std::move(makeOperation));
    co_return strippingThinkBlocks(reply);
}

asio::awaitable<std::string> CaptionRuntime::chatJob(std::shared_ptr<engine::VisionLanguageModel> model,
                                                     std::filesystem::path image, std::stop_token stop) {
    engine::GenerateParameters parameters;
    parameters.maxTokens = Limits::maxOutputTokens;
    // A topP of 1 cuts no candidate tokens, so the low temperature alone narrows the choice.
    parameters.sampling = {.temperature = 0.2f, .topP = 1.0f};
    parameters.seed = options_.seed;
    auto observer = options_.onDecodeStep;
    // A fresh session per caption: nothing is carried from one to the next. The
    // caption runs on a worker; the gate holds until it returns.
    auto describe = [model, image, parameters, observer, stop] {
        engine::VisionChatSession session(model, parameters, {kImageSide, kImageSide});
        return session.respond(kCaptionPrompt, image, stop, observer);
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(describe));
}

asio::awaitable<std::vector<MediaTextHit>> CaptionRuntime::captionVideoOnActor(std::filesystem::path video) {
    // The sampler decodes here, on the actor, and leaves nothing behind when it fails.
    auto sampled = MediaFrameSampler::sample(video, Limits::videoSampleInterval, Limits::maxVideoFrames);
    // A video without frames returns before the model is looked up, so it succeeds even when no
    // model is installed. The sampler's folder still has to be removed.
    if (sampled.items.empty()) {
        removeTemporaryItem(sampled.directory);
        co_return std::vector<MediaTextHit>{};
    }
    std::vector<MediaTextHit> hits;
    // The failure is held instead of unwinding at once, so one removal serves both outcomes and
    // the frame files last until no caption needs them. The rethrow keeps the original exception
    // type.
    std::exception_ptr failure;
    try {
        hits = co_await captionFrames(sampled.items);
    } catch (...) {
        failure = std::current_exception();
    }
    removeTemporaryItem(sampled.directory);
    if (failure) std::rethrow_exception(failure);
    co_return hits;
}

asio::awaitable<std::vector<MediaTextHit>> CaptionRuntime::captionFrames(std::vector<MediaFrameSampler::Frame> frames) {
    // By default an Asio coroutine throws at its next co_await once it is cancelled. Turning that
    // off lets the loop below choose where to stop, between two frames.
    co_await asio::this_coro::throw_if_cancelled(false);
    std::vector<MediaTextHit> hits;
    for (const auto& frame : frames) {
        const auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) throw cancellation();
        // The folder is looked up again for every frame: a deleted model fails
        // the next frame, a new install epoch loads again.
        auto model = co_await loadOnActor();
        std::string caption = co_await captionCall(std::move(model), frame.pngPath);
        // Frames with an empty caption leave a gap, not an empty hit: with frames at 0, 1.5 and 3
        // seconds and nothing for the middle one, the hits are at 0 and 3.
        if (!caption.empty()) hits.push_back({frame.timestamp, std::move(caption), 1.0});
    }
    co_return hits;
}

}  // namespace sorvane::workspace
