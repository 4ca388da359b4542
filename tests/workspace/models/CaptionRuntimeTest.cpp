/*
 * Drives CaptionRuntime on small crafted models and checks its captions, the frames it samples
 * from a video, its errors and what it leaves on disk. A test starts a call with startOn on a main
 * loop that it turns itself, and finish() runs that loop until the call has ended. The number of
 * operations started on the shared SerialGate shows how far a call got, since a load and a caption
 * are counted apart. The fixture points TMPDIR at its own folder before the test body runs, so
 * frameFolders() can find frame folders that a video call left behind.
 */
#include "workspace/models/CaptionRuntime.h"

#include "TinyRuntimeModels.h"
#include "media/MediaClips.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/selftest/SelfTestImage.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace sorvane::workspace {
namespace {

using concurrency::ManualMainLoop;
using test::startOn;
using tools::tinymodels::PlantedReply;
namespace fs = std::filesystem;

// Frames are written under $TMPDIR: each test gets its own, to see what stays behind.
class CaptionRuntimeTest : public ::testing::Test {
protected:
    ManualMainLoop main;
    SerialGate gate;
    test::TempDir tmp{"sorvane-caption-tmp"};
    // Empty means that TMPDIR was not set at all, in which case TearDown removes it instead of
    // setting it to an empty text.
    std::optional<std::string> previousTmp;

    void SetUp() override {
        // The value is copied before setenv runs, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* value = std::getenv("TMPDIR")) previousTmp = value;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override {
        if (previousTmp) ::setenv("TMPDIR", previousTmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    // Looks only at the direct children of the folder and matches on the prefix, so the clips and
    // images that tests write there are not counted.
    std::vector<fs::path> frameFolders() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(tmp.path())) {
            if (entry.path().filename().string().starts_with("zrt-frames-")) found.push_back(entry.path());
        }
        return found;
    }
    // The thread count is set to 2 whatever the caller passed, while the other options, such as
    // the decode-step observer, go through unchanged.
    std::unique_ptr<CaptionRuntime> runtime(test::TinyRuntimeModels& models, CaptionRuntimeOptions options = {}) {
        options.threads = 2;
        return std::make_unique<CaptionRuntime>(main, models.store, gate, std::move(options));
    }
    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, so
    // the test body still goes on with its next line.
    template <class T>
    void finish(const std::shared_ptr<test::Ended<T>>& call) {
        ASSERT_TRUE(test::runToEnd(main, call));
        EXPECT_FALSE(gate.isBusy()) << "the gate is free afterwards";
    }
};

TEST_F(CaptionRuntimeTest, TheRedCircleGetsThePlantedCaption) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    auto captions = runtime(models);
    // The image lies in the TMPDIR folder too, but its name lacks the prefix that frameFolders()
    // looks for.
    const fs::path image = tmp.path() / "red_circle.png";
    SelfTestImage::write(image);
    auto call = startOn(main, captions->captionImage(image));
    finish(call);
    // The streamed message is evaluated only when the assertion fails, so the error is
    // dereferenced only when there is one.
    ASSERT_FALSE(call->failed()) << call->errorAs<std::exception>()->what();
    EXPECT_EQ(*call->result.value, tools::tinymodels::kPlantedCaption);
    EXPECT_EQ(gate.startedOperationCount(), 2) << "the load and the caption are gate jobs of their own";
}

TEST_F(CaptionRuntimeTest, AnImageTheRuntimeCannotReadFailsTheCall) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    auto captions = runtime(models);
    // The file exists and has an image's extension, so the failure has to come from its content
    // and not from a missing path.
    auto call = startOn(main, captions->captionImage(tmp.write("not-a-picture.png", "plain text")));
    finish(call);
    ASSERT_TRUE(call->failed());
    // An empty errorAs means that the error has another type, so it was not wrapped in a
    // LocalRuntimeError on its way out.
    EXPECT_FALSE(call->errorAs<LocalRuntimeError>()) << "the engine's own error, unchanged";
}

TEST_F(CaptionRuntimeTest, WithoutTheCaptionModelTheCallIsModelNotReady) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    // Uses the same catalog on an empty folder: the role is known, but its files are missing. The
    // installed store in models is not used here.
    auto empty = ModelStore::create(main, tmp.path() / "empty-store", std::nullopt, models.set.catalog);
    CaptionRuntime captions(main, empty, gate, {.threads = 1});
    // The image does not exist either, so the expected modelNotReady also shows that the model is
    // checked before the image.
    auto call = startOn(main, captions.captionImage(tmp.path() / "any.png"));
    finish(call);
    EXPECT_EQ(call->errorAs<LocalRuntimeError>(), LocalRuntimeError::modelNotReady(LocalModelRole::mediaCaption));
    EXPECT_EQ(empty->states().at(LocalModelRole::mediaCaption), LocalModelState::missing());
    EXPECT_EQ(gate.startedOperationCount(), 0);
}

TEST_F(CaptionRuntimeTest, ATenSecondVideoGetsOneHitPerSampledFrame) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    auto captions = runtime(models);
    const fs::path clip = tmp.path() / "clip.mp4";
    test::makeTestPattern(clip, 10, "320x240", 10);
    auto call = startOn(main, captions->captionVideo(clip));
    finish(call);
    ASSERT_FALSE(call->failed()) << call->errorAs<std::exception>()->what();
    // One frame per 1.5 s, the first at half that step: 0.75 + 6 * 1.5 = 9.75 is the last one
    // inside ten seconds, as the next would be at 11.25.
    const std::vector<double> times{0.75, 2.25, 3.75, 5.25, 6.75, 8.25, 9.75};
    ASSERT_EQ(call->result.value->size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto& hit = (*call->result.value)[i];
        EXPECT_DOUBLE_EQ(hit.timestamp, times[i]);
        EXPECT_EQ(hit.text, tools::tinymodels::kPlantedCaption);
        EXPECT_EQ(hit.confidence, 1.0);
    }
    // Seven frames with two jobs each make 14, so the load passes through the gate again for every
    // frame.
    EXPECT_EQ(gate.startedOperationCount(), 14) << "a load job and a caption job per frame";
    EXPECT_TRUE(frameFolders().empty());
}

TEST_F(CaptionRuntimeTest, AVideoTooShortForAnyFrameGivesNoHitsAndNoFolder) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    auto captions = runtime(models);
    const fs::path clip = tmp.path() / "short.mp4";
    // The first sample would be at 0.75 s, which is past the end of a clip of 0.5 s.
    test::makeTestPattern(clip, 0.5, "160x120", 10);
    auto call = startOn(main, captions->captionVideo(clip));
    finish(call);
    ASSERT_FALSE(call->failed()) << call->errorAs<std::exception>()->what();
    EXPECT_TRUE(call->result.value->empty());
    // With no frame to caption, not even the model is loaded.
    EXPECT_EQ(gate.startedOperationCount(), 0);
    EXPECT_TRUE(frameFolders().empty());
}

// Something happens on the main loop while the first frame is being captioned;
// the second frame then fails, no hits come back and the frames are gone.
struct InterruptionCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    std::string name;
    // Runs on the main loop while the generating thread waits in its first decode step. It gets
    // both the models and the call, and each case uses the one it needs.
    std::function<void(test::TinyRuntimeModels&, test::Ended<std::vector<MediaTextHit>>&)> interrupt;
    std::function<void(const test::Ended<std::vector<MediaTextHit>>&)> expectFailure;
};

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class CaptionVideoInterruptionTest : public CaptionRuntimeTest, public ::testing::WithParamInterface<InterruptionCase> {};

TEST_P(CaptionVideoInterruptionTest, TheFrameFolderIsRemovedAndTheErrorPassesThrough) {
    test::TinyRuntimeModels models(main, PlantedReply::sentenceAfterThinkBlock);
    const fs::path clip = tmp.path() / "clip.mp4";
    // Four seconds give frames at 0.75, 2.25 and 3.75 s, so there is a second frame left to fail
    // after the first.
    test::makeTestPattern(clip, 4, "160x120", 10);
    // Declared before the runtime because the observer refers to it. It is filled only when
    // startOn returns, and the observer reads it from a task that the loop runs later, inside
    // finish().
    std::shared_ptr<test::Ended<std::vector<MediaTextHit>>> call;
    std::atomic<bool> interrupted{false};
    auto* fixture = this;
    // The caption waits until the main loop has acted, so the interruption
    // comes before the frame ends, however the threads are scheduled.
    auto captions = runtime(models, {.onDecodeStep = [&](std::size_t) {
                                         // Only the first decode step finds false here; later
                                         // steps return at once, so the interruption happens a
                                         // single time.
                                         if (interrupted.exchange(true)) return;
                                         std::promise<void> acted;
                                         auto done = acted.get_future();
                                         // The wait below blocks this thread until the main loop
                                         // has run the task, so the observer must not run on the
                                         // loop's own thread. The task refers to acted on this
                                         // stack frame, which the wait keeps in place.
                                         asio::post(fixture->main.executor(), [&] {
                                             GetParam().interrupt(models, *call);
                                             acted.set_value();
                                         });
                                         done.wait();
                                     }});
    call = startOn(main, captions->captionVideo(clip));
    finish(call);
    ASSERT_TRUE(call->failed());
    GetParam().expectFailure(*call);
    // One load and one caption. Three frames without an interruption would have started six jobs.
    EXPECT_EQ(gate.startedOperationCount(), 2) << "only the first frame was captioned";
    EXPECT_TRUE(frameFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, CaptionVideoInterruptionTest,
    ::testing::Values(
        InterruptionCase{"CallerCancelled",
                         [](test::TinyRuntimeModels&, test::Ended<std::vector<MediaTextHit>>& call) {
                             // An asio cancellation signal is not meant to be emitted from another
                             // thread while the call runs, which is why this is done on the main
                             // loop.
                             call.cancel.emit(asio::cancellation_type::all);
                         },
                         [](const test::Ended<std::vector<MediaTextHit>>& call) { EXPECT_TRUE(call.cancelled()); }},
        InterruptionCase{"ModelDeleted",
                         [](test::TinyRuntimeModels& models, test::Ended<std::vector<MediaTextHit>>&) {
                             // The first frame goes on with the model it has loaded. The second
                             // frame asks for the model again and fails before it starts a gate
                             // job.
                             models.store->deleteModel(LocalModelRole::mediaCaption);
                         },
                         [](const test::Ended<std::vector<MediaTextHit>>& call) {
                             EXPECT_EQ(call.errorAs<LocalRuntimeError>(),
                                       LocalRuntimeError::modelNotReady(LocalModelRole::mediaCaption));
                         }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sorvane::workspace
