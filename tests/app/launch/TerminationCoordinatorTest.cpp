/*
 * Tests the sequence from a quit request to a single reply that allows or refuses termination. The
 * coordinator asks the windows with unsaved or uncommitted changes, waits for their answers, shuts
 * the model services down under a time limit and then replies. Fake windows keep each question
 * until the test answers it, and the fake services sleep on the manual loop's clock, so time
 * passes only when a test advances it. The relaunch tests check that a request made on the shared
 * AppRelauncher survives repeated quits but not a cancelled one.
 */
#include "app/launch/TerminationCoordinator.h"

#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

using namespace std::chrono_literals;

class FakeWindow final : public DocumentWindow {
public:
    FakeWindow(bool unsaved, bool commitInFlight) : unsaved_(unsaved), commitInFlight_(commitInFlight) {}

    bool hasUnsavedEditorChanges() const override { return unsaved_; }
    bool isEditorCommitInFlight() const override { return commitInFlight_; }
    void confirmUnsavedChanges(std::function<void(bool)> completion) override {
        ++timesAsked;
        pending = std::move(completion);
    }
    void openProjectFolder(const std::filesystem::path&) override {}
    std::optional<std::filesystem::path> projectFolder() const override { return std::nullopt; }
    void enterEditMode(bool) override {}
    void present() override {}
    bool isKeyWindow() const override { return false; }

    /// A window that proceeds has saved or dropped its changes.
    void answer(bool proceed) {
        // Cleared before the completion runs, because the coordinator may look at the windows
        // again inside it and would ask this one twice. A refusal leaves the state alone, so a
        // later quit asks again.
        if (proceed) unsaved_ = commitInFlight_ = false;
        // Taken out and cleared before the call: the completion may lead to a new question, and
        // clearing `pending` afterwards would lose it.
        auto completion = std::move(pending);
        pending = nullptr;
        completion(proceed);
    }
    /// Text typed in the window.
    void type() { unsaved_ = true; }

    int timesAsked = 0;
    std::function<void(bool)> pending;

private:
    bool unsaved_;
    bool commitInFlight_;
};

// Shutting down takes `duration` on the loop's clock.
class FakeModels final : public ModelRuntimeServices {
public:
    explicit FakeModels(concurrency::Clock& clock) : clock_(clock) {}

    asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string>) override { co_return 0; }
    asio::awaitable<void> prepareModelRuntimesForTermination() override {
        // Counted at the start, while `finished` is set only after the sleep, so a shutdown that
        // was begun but never completed can be told apart.
        ++shutdowns;
        co_await concurrency::sleepFor(clock_, duration);
        finished = true;
    }

    concurrency::Clock::Duration duration = 1s;
    int shutdowns = 0;
    bool finished = false;

private:
    concurrency::Clock& clock_;
};

class TerminationCoordinatorTest : public ::testing::Test {
protected:
    void makeCoordinator() {
        // The window list is fetched through a callback on each use, so changes made during a pass
        // are seen. The last argument is how long the model services may take before the reply
        // goes out without them.
        coordinator = std::make_unique<TerminationCoordinator>(
            main, relauncher, models, [this] { return windows; },
            [this](bool terminate) { replies.push_back(terminate); }, 10s);
    }

    std::shared_ptr<FakeWindow> addWindow(bool unsaved, bool commitInFlight = false) {
        auto window = std::make_shared<FakeWindow>(unsaved, commitInFlight);
        windows.push_back(window);
        return window;
    }

    concurrency::ManualMainLoop main;
    AppRelauncher relauncher{main, "/bin/true", [] {}, [] { return std::vector<RelaunchDocument>{}; }};
    FakeModels models{main.clock()};
    std::vector<std::shared_ptr<DocumentWindow>> windows;
    std::vector<bool> replies;
    // Declared last so that it is destroyed first, while the loop, relauncher and models it refers
    // to still exist.
    std::unique_ptr<TerminationCoordinator> coordinator;
};

// One save pass: which windows are asked, how they answer, and the reply.
struct SavePassCase {
    std::string name;
    std::vector<std::pair<bool, bool>> windows;  // unsaved, commit in flight
    std::vector<bool> answers;                   // of the asked windows, in order
    // Runs parallel to `answers`: answers[i] is given by the window at expectedAsked[i].
    std::vector<int> expectedAsked;              // indices of asked windows
    std::optional<bool> expectedReply;           // after all answers and the shutdown time
    int expectedShutdowns;
};

class SavePassTest : public TerminationCoordinatorTest, public ::testing::WithParamInterface<SavePassCase> {};

TEST_P(SavePassTest, RepliesOnceAfterTheLastAnswer) {
    const SavePassCase& c = GetParam();
    std::vector<std::shared_ptr<FakeWindow>> fakes;
    for (auto [unsaved, commit] : c.windows) fakes.push_back(addWindow(unsaved, commit));
    makeCoordinator();

    coordinator->handleTerminationRequest();
    main.runUntilIdle();
    std::vector<int> asked;
    for (std::size_t i = 0; i < fakes.size(); ++i) {
        if (fakes[i]->timesAsked == 1) asked.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(asked, c.expectedAsked);

    for (std::size_t i = 0; i < c.answers.size(); ++i) {
        // Holds after a refusal as well: in CancelThenSave the first window has already said no,
        // yet the reply waits for the second.
        EXPECT_TRUE(replies.empty()) << "replied before the last window answered";
        fakes[c.expectedAsked[i]]->answer(c.answers[i]);
        main.runUntilIdle();
    }
    // A refusal is replied to without a shutdown, but a go-ahead must wait until the model
    // services are done.
    if (c.expectedReply == true) {
        EXPECT_TRUE(replies.empty()) << "terminated before the model services finished";
    }
    // Long enough for a shutdown to end, so a wrongly started one would show up in the counts
    // below.
    main.advance(models.duration);
    if (c.expectedReply) {
        ASSERT_EQ(replies, std::vector<bool>{*c.expectedReply});
    } else {
        EXPECT_TRUE(replies.empty());
    }
    EXPECT_EQ(models.shutdowns, c.expectedShutdowns);
    EXPECT_EQ(coordinator->isTerminationSaveInProgress(), false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePassTest,
    ::testing::Values(
        SavePassCase{"NoWindows", {}, {}, {}, true, 1},
        SavePassCase{"NothingUnsaved", {{false, false}, {false, false}}, {}, {}, true, 1},
        SavePassCase{"SaveThenCancel", {{true, false}, {true, false}}, {true, false}, {0, 1}, false, 0},
        SavePassCase{"CancelThenSave", {{true, false}, {true, false}}, {false, true}, {0, 1}, false, 0},
        SavePassCase{"TwoProceeds", {{true, false}, {true, false}}, {true, true}, {0, 1}, true, 1},
        SavePassCase{"OnlyUnsavedAsked", {{false, false}, {true, false}}, {true}, {1}, true, 1},
        SavePassCase{"CommitInFlightAsked", {{false, true}}, {true}, {0}, true, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(TerminationCoordinatorTest, QuitDuringSavePassGivesNoSecondReplyAndAsksNoWindowTwice) {
    auto first = addWindow(true);
    auto second = addWindow(true);
    makeCoordinator();

    coordinator->handleTerminationRequest();
    first->answer(true);
    // Arrives while the second window is still being asked. It must join the running pass and
    // neither ask again nor queue another reply.
    coordinator->handleTerminationRequest();
    EXPECT_EQ(first->timesAsked, 1);
    EXPECT_EQ(second->timesAsked, 1);
    second->answer(true);
    main.advance(models.duration);
    // Comes after the go-ahead was given; a second reply or shutdown would be wrong here too.
    coordinator->handleTerminationRequest();
    main.advance(models.duration);

    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_EQ(models.shutdowns, 1);
}

// Another window stays usable while one asks: text typed there meanwhile is
// asked about before anything terminates.
TEST_F(TerminationCoordinatorTest, TextTypedInAnotherWindowDuringThePassIsAskedAboutBeforeTerminating) {
    auto asking = addWindow(true);
    auto other = addWindow(false);
    makeCoordinator();

    coordinator->handleTerminationRequest();
    EXPECT_EQ(other->timesAsked, 0);
    other->type();
    asking->answer(true);
    // The last asked window has answered, but a fresh look at the windows finds the new text.
    // Advancing past the shutdown time proves that none was started.
    main.advance(models.duration);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(models.shutdowns, 0);
    ASSERT_EQ(other->timesAsked, 1);
    EXPECT_EQ(asking->timesAsked, 1);
    EXPECT_TRUE(coordinator->isTerminationSaveInProgress());

    other->answer(true);
    main.advance(models.duration);
    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_EQ(models.shutdowns, 1);
}

TEST_F(TerminationCoordinatorTest, AfterACancelledPassANewRequestStartsAgain) {
    auto window = addWindow(true);
    makeCoordinator();

    coordinator->handleTerminationRequest();
    window->answer(false);
    coordinator->handleTerminationRequest();
    // The refusal ended the first pass, so the window still counts as unsaved and is asked a
    // second time.
    EXPECT_EQ(window->timesAsked, 2);
    window->answer(true);
    main.advance(models.duration);

    EXPECT_EQ(replies, (std::vector<bool>{false, true}));
}

TEST_F(TerminationCoordinatorTest, ModelServicesThatNeverFinishDoNotKeepTheApplicationAlive) {
    models.duration = 1h;
    makeCoordinator();

    coordinator->handleTerminationRequest();
    // One second short of the 10s limit there is no reply; at 10s it goes out although the
    // services would need an hour, and `finished` stays false.
    main.advance(9s);
    EXPECT_TRUE(replies.empty());
    main.advance(1s);

    EXPECT_EQ(replies, std::vector<bool>{true});
    EXPECT_FALSE(models.finished);
}

TEST_F(TerminationCoordinatorTest, ASecondQuitWhileTheSavePromptIsUpKeepsTheRelaunch) {
    auto window = addWindow(true);
    makeCoordinator();
    relauncher.requestRelaunch();

    coordinator->handleTerminationRequest();
    // The first request has already taken note of the relaunch. This one must not overwrite that
    // with "no relaunch".
    coordinator->handleTerminationRequest();
    window->answer(true);
    main.advance(models.duration);

    EXPECT_TRUE(relauncher.relaunchesOnTermination());
    EXPECT_EQ(replies, std::vector<bool>{true});
}

TEST_F(TerminationCoordinatorTest, ARelaunchAskedForDuringTheSequenceIsArmed) {
    auto window = addWindow(true);
    makeCoordinator();

    coordinator->handleTerminationRequest();
    // Made after the pass began, so the first quit could not have seen it; the quit that follows
    // has to add it to the running sequence.
    relauncher.requestRelaunch();
    coordinator->handleTerminationRequest();
    window->answer(true);
    main.advance(models.duration);

    EXPECT_TRUE(relauncher.relaunchesOnTermination());
}

TEST_F(TerminationCoordinatorTest, ACancelledQuitConsumesTheRelaunchRequest) {
    auto window = addWindow(true);
    makeCoordinator();
    relauncher.requestRelaunch();

    coordinator->handleTerminationRequest();
    // Refusing uses up the relaunch along with the quit, so the second, plain quit ends the
    // application without starting it again.
    window->answer(false);
    coordinator->handleTerminationRequest();
    window->answer(true);
    main.advance(models.duration);

    EXPECT_FALSE(relauncher.relaunchesOnTermination());
    EXPECT_EQ(replies, (std::vector<bool>{false, true}));
}

TEST_F(TerminationCoordinatorTest, AnswersAfterTheCoordinatorIsGoneDoNothing) {
    auto window = addWindow(true);
    makeCoordinator();

    coordinator->handleTerminationRequest();
    // The window still holds a completion from the destroyed coordinator. Answering it may neither
    // reply nor start a shutdown.
    coordinator.reset();
    window->answer(true);
    main.advance(models.duration);

    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(models.shutdowns, 0);
}

}  // namespace
}  // namespace sorvane::app
