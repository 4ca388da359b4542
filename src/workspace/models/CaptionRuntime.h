#pragma once

#include "platform/concurrency/Actor.h"
#include "platform/concurrency/MainLoop.h"
#include "workspace/models/LazyModelLoader.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/engine/ChatSession.h"
#include "workspace/models/engine/VisionLanguageModel.h"
#include "workspace/models/media/MediaFrameSampler.h"
#include "workspace/models/media/MediaTextHit.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// How the engine runs, beside the fixed limits.
struct CaptionRuntimeOptions {
    std::size_t threads = 0;  // engine threads; 0: one per processor
    std::uint64_t seed = 0xCA9;
    /// Called on the generating thread after each new token of every caption
    /// (tests act in the middle of a video with it).
    engine::ChatSession::StepObserver onDecodeStep;
};

/// Describes pictures in one short Chinese sentence with the local
/// vision-language model, so that images and videos can be found by what they
/// show. An actor like GenerationRuntime: the model store is read on the main
/// loop; the load and each caption are jobs of the shared gate, one model job of
/// the process at a time. A caption runs under a 60-second limit that counts
/// the wait for the gate; when it passes, the running caption stops before its
/// next decode step and the call throws LocalRuntimeError::timedOut. A caller's
/// cancellation never stops a caption that runs: it finishes, then the call
/// throws the cancellation error (operation_aborted).
class CaptionRuntime : public concurrency::Actor {
public:
    /// Fixed for every instance.
    struct Limits {
        static constexpr std::size_t maxOutputTokens = 120;
        static constexpr double timeoutSecondsPerCall = 60;
        static constexpr double videoSampleInterval = 1.5;
        static constexpr std::int64_t maxVideoFrames = 240;
    };
    /// The user message of every caption.
    static constexpr const char* kCaptionPrompt =
        "请用一句简洁的中文描述这张图片的画面内容（颜色、形状、物体、场景）。如果图中没有文字，不要提到文字。";
    /// Pictures reach the model at this size.
    static constexpr std::size_t kImageSide = 512;

    using Options = CaptionRuntimeOptions;

    /// `store` is read on `main`'s thread; the time limit runs on `main.clock()`.
    CaptionRuntime(concurrency::MainLoop& main, std::shared_ptr<ModelStore> store, SerialGate& gate, Options options = {});

    /// The caption of an image file, cleaned of reasoning blocks; it may be empty.
    /// Throws LocalRuntimeError (modelNotReady, loadFailed, timedOut),
    /// operation_aborted (gate shut, caller cancelled, model unloaded during its
    /// load), or the engine's error for a picture it cannot read.
    asio::awaitable<std::string> captionImage(std::filesystem::path image);

    /// One hit per frame sampled every 1.5 seconds (at most 240) whose caption is
    /// not empty, in time order, each with confidence 1. The frames' folder is
    /// removed on every way out once sampling succeeded. Throws what
    /// captionImage throws, or the sampler's MediaExtractionError; the hits of
    /// frames done before a failure are dropped.
    asio::awaitable<std::vector<MediaTextHit>> captionVideo(std::filesystem::path video);

    /// The loaded model of the installed folder (a gate job of its own).
    asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> loadContainer();

    /// Drops the loaded model; a load under way is discarded.
    asio::awaitable<void> unload();

private:
    asio::awaitable<std::string> captionImageOnActor(std::filesystem::path image);
    asio::awaitable<std::vector<MediaTextHit>> captionVideoOnActor(std::filesystem::path video);
    asio::awaitable<std::vector<MediaTextHit>> captionFrames(std::vector<MediaFrameSampler::Frame> frames);
    asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> loadOnActor();
    asio::awaitable<std::string> captionCall(std::shared_ptr<engine::VisionLanguageModel> model,
                                             std::filesystem::path image);
    asio::awaitable<std::string> chatJob(std::shared_ptr<engine::VisionLanguageModel> model, std::filesystem::path image,
                                         std::stop_token stop);
    static asio::awaitable<std::shared_ptr<engine::VisionLanguageModel>> makeContainer(std::filesystem::path folder,
                                                                                       std::size_t threads);

    concurrency::MainLoop& main_;
    std::shared_ptr<ModelStore> store_;
    SerialGate& gate_;
    Options options_;
    LazyModelLoader<std::shared_ptr<engine::VisionLanguageModel>> loader_;
};

}  // namespace sorvane::workspace
