#pragma once

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/MainLoop.h"
#include "workspace/models/LazyModelLoader.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/engine/ChatSession.h"
#include "workspace/models/engine/LanguageModel.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// How the engine runs, beside the fixed limits.
struct GenerationRuntimeOptions {
    std::size_t threads = 0;  // engine threads; 0: one per processor
    std::uint64_t seed = 0x5eed;
    /// Called on the generating thread after each new token (tests watch a
    /// long generation with it).
    engine::ChatSession::StepObserver onDecodeStep;
    /// Called with each user message before its generation (tests read the cut).
    std::function<void(const std::string&)> onUserMessage;
};

/// Turns a document's text into a one-sentence Chinese summary with the local
/// summary model. An actor: its operations run on its strand; the model store
/// is read on the main loop; the load and each generation are jobs of the
/// shared gate, one model job of the process at a time.
///
/// A generation runs under a 60-second limit that counts the wait for the gate.
/// When the limit passes the running generation stops before its next decode
/// step, its output is dropped and the caller gets LocalRuntimeError::timedOut.
/// A caller's cancellation does not stop a generation that runs: it finishes,
/// then the call throws the cancellation error (operation_aborted).
class GenerationRuntime : public concurrency::Actor {
public:
    /// Fixed for every instance.
    struct Limits {
        static constexpr std::size_t maxInputCharacters = 4000;
        static constexpr std::size_t maxOutputTokens = 220;
        static constexpr double timeoutSeconds = 60;
    };
    static constexpr const char* kSystemInstructions =
        "你是摘要助手。把用户给出的内容概括成一句中文，直接输出这一句话，不要解释。";
    static constexpr const char* kUserPrompt = "请把下面的内容概括成一句话中文摘要，只输出这一句话：";

    using Options = GenerationRuntimeOptions;

    /// `store` is read on `main`'s thread; the time limit runs on `main.clock()`.
    GenerationRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate,
                      Options options = {});

    /// The summary of `text`. Throws LocalRuntimeError: emptyInput (a blank text;
    /// the store is not asked), modelNotReady, loadFailed, timedOut, emptyOutput
    /// (nothing left once reasoning blocks are removed); operation_aborted when the
    /// gate is shut, the caller was cancelled or the model was unloaded during its
    /// load; EngineError(MissingChatTemplate) for a model without a chat template.
    asio::awaitable<std::string> summarize(std::string text);

    /// The loaded model of the installed folder (a gate job of its own).
    asio::awaitable<std::shared_ptr<engine::LanguageModel>> loadContainer();

    /// Drops the loaded model; a load under way is discarded.
    asio::awaitable<void> unload();

private:
    asio::awaitable<std::string> summarizeOnActor(std::string text);
    asio::awaitable<std::shared_ptr<engine::LanguageModel>> loadOnActor();
    asio::awaitable<std::string> chatJob(std::shared_ptr<engine::LanguageModel> model, std::string message,
                                         std::stop_token stop);
    static asio::awaitable<std::shared_ptr<engine::LanguageModel>> makeContainer(std::filesystem::path folder,
                                                                                 std::size_t threads);

    concurrency::MainLoop& main_;
    std::shared_ptr<ModelStore> store_;
    SerialGate& gate_;
    Options options_;
    LazyModelLoader<std::shared_ptr<engine::LanguageModel>> loader_;
};

}  // namespace sorvane::workspace
