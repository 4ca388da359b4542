/*
 * Summarises a text in one sentence with the local language model. The text is trimmed and cut
 * first, then the model is found on the main loop and loaded through the gate, and the prompt is
 * generated in a second gate job under the time limit. The reply is stripped of reasoning blocks,
 * and a reply with nothing left is an error. Generation and loading block, so both run on worker
 * threads while the actor's coroutine waits.
 */
#include "workspace/models/GenerationRuntime.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/ThinkBlocks.h"
#include "workspace/models/ThrowingTimeout.h"
#include "workspace/models/TokenizerFolderLoader.h"
#include "workspace/models/detail/RuntimeText.h"

namespace sorvane::workspace {

// The thread count is read from options_, not from the moved-from parameter, so options_ must stay
// declared ahead of loader_.
GenerationRuntime::GenerationRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate,
                                     Options options)
    : main_(main),
      store_(std::move(store)),
      gate_(gate),
      options_(std::move(options)),
      loader_([threads = options_.threads](std::filesystem::path folder) { return makeContainer(std::move(folder), threads); }) {}

asio::awaitable<std::shared_ptr<engine::LanguageModel>> GenerationRuntime::makeContainer(std::filesystem::path folder,
                                                                                         std::size_t threads) {
    auto load = [folder, threads] { return engine::LanguageModel::load(folder, TokenizerFolderLoader{}, threads); };
    try {
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(load));
    } catch (const std::exception& error) {
        throw LocalRuntimeError::loadFailed(LocalModelRole::textSummary, error.what());
    }
}

asio::awaitable<std::string> GenerationRuntime::summarize(std::string text) { return call(summarizeOnActor(std::move(text))); }

asio::awaitable<std::shared_ptr<engine::LanguageModel>> GenerationRuntime::loadContainer() { return call(loadOnActor()); }

asio::awaitable<void> GenerationRuntime::unload() { return loader_.unload(); }

asio::awaitable<std::shared_ptr<engine::LanguageModel>> GenerationRuntime::loadOnActor() {
    auto lookUp = [store = store_] { return store->modelDirectory(LocalModelRole::textSummary); };
    const auto installed = co_await concurrency::runOn(main_.executor(), std::move(lookUp));
    if (!installed) throw LocalRuntimeError::modelNotReady(LocalModelRole::textSummary);
    auto loader = &loader_;
    // The epoch travels with the folder so that the loader can tell a new installation from the
    // one it has loaded, even at an unchanged path.
    auto job = [loader, folder = installed->folder, epoch = installed->epoch] { return loader->load(folder, epoch); };
    co_return co_await gate_.run(std::move(job));
}

asio::awaitable<std::string> GenerationRuntime::summarizeOnActor(std::string text) {
    // Trimming comes before the cut so that leading blanks do not use up the limit: 50 spaces
    // followed by 4000 characters keep all 4000.
    const std::string trimmed = detail::trimmedWhiteSpace(text);
    if (trimmed.empty()) throw LocalRuntimeError::emptyInput();
    const std::string kept = detail::firstCharacters(trimmed, Limits::maxInputCharacters);
    auto model = co_await loadOnActor();
    // The limit applies to the document's text alone; the prompt and the blank line come on top,
    // so the message can exceed 4000 characters.
    const std::string message = std::string(kUserPrompt) + "\n\n" + kept;
    if (options_.onUserMessage) options_.onUserMessage(message);

    auto gate = &gate_;
    // The stop token passes from the time limit through the gate to chatJob, so a timeout can
    // reach a generation that is waiting or running. The captured this must stay valid, because
    // chatJob reads options_.
    auto makeOperation = [this, gate, model, message](std::stop_token stop) {
        auto job = [this, model, message](std::stop_token token) { return chatJob(model, message, token); };
        return gate->run(std::move(job), std::move(stop));
    };
    const std::string reply = co_await ThrowingTimeout::run(main_.clock(), Limits::timeoutSeconds, std::move(makeOperation));
    std::string summary = strippingThinkBlocks(reply);
    // An empty result is a failure here, unlike in CaptionRuntime, where an empty caption is
    // allowed.
    if (summary.empty()) throw LocalRuntimeError::emptyOutput();
    co_return summary;
}

asio::awaitable<std::string> GenerationRuntime::chatJob(std::shared_ptr<engine::LanguageModel> model, std::string message,
                                                        std::stop_token stop) {
    engine::GenerateParameters parameters;
    parameters.maxTokens = Limits::maxOutputTokens;
    parameters.sampling = {.temperature = 0.7f, .topP = 0.8f};
    parameters.seed = options_.seed;
    // Handed to the session as a template variable to switch reasoning off. summarizeOnActor
    // strips reasoning blocks from the reply all the same, so it does not depend on the model
    // obeying.
    const nlohmann::ordered_json variables = {{"enable_thinking", false}};
    // Copied here on the actor, so the worker's lambda uses its own observer and does not reach
    // into options_.
    auto observer = options_.onDecodeStep;
    // A fresh session per summary: nothing is carried from one to the next. The
    // generation runs on a worker; the gate holds until it returns.
    auto generate = [model, message, parameters, variables, observer, stop] {
        engine::ChatSession session(model, kSystemInstructions, parameters, variables);
        return session.respond(message, stop, observer);
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(generate));
}

}  // namespace sorvane::workspace
