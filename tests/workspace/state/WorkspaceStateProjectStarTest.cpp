/*
 * Drives the project star prompt of a WorkspaceState against a service whose answers the test
 * hands out one at a time. A call that has started waits for its answer, which lets a test look at
 * the state in between, dismiss the prompt, ask again or let the state go. After answer() the loop
 * is pumped until the task ends. Status and prompt are checked separately, since a check can
 * change one without the other. Starring builds on the last check: it needs a ready account that
 * has not starred.
 */
#include "WorkspaceStateHarness.h"

#include "platform/concurrency/NewestStream.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sorvane::workspace {
namespace {

using test::WorkspaceStateHarness;
using Kind = ProjectStarError::Kind;
using Answer = std::function<ProjectStarAccount()>;

constexpr const char* kDismissedKey = "Workspace.projectSupport.dismissed.v1";

/// Answers each call with the next answer the test gives; a call waits
/// until there is one.
class ScriptedProjectStar final : public ProjectStarServing {
public:
    asio::awaitable<ProjectStarAccount> status() const override
    {
        // Counted before the wait, so a call shows up while it is still unanswered. The counters
        // are mutable because the service's methods are const.
        ++statusCalls;
        ProjectStarAccount account = co_await next();
        co_return account;
    }
    asio::awaitable<ProjectStarAccount> star(std::string expectedLogin) const override
    {
        starLogins.push_back(std::move(expectedLogin));
        ProjectStarAccount account = co_await next();
        co_return account;
    }

    void answer(Answer answer) { answers->push(std::move(answer)); }

    mutable int statusCalls = 0;
    mutable std::vector<std::string> starLogins;

private:
    // Both calls draw from this one stream, so answers must be pushed in the order the calls need
    // them. The answer runs here, inside the service call, so one that throws makes that call
    // fail.
    asio::awaitable<ProjectStarAccount> next() const
    {
        std::optional<Answer> answer = co_await answers->next();
        if (!answer) throw std::runtime_error("no answer");
        co_return (*answer)();
    }

    std::shared_ptr<concurrency::NewestStream<Answer>> answers =
        std::make_shared<concurrency::NewestStream<Answer>>(8);
};

Answer account(const std::string& login, bool starred)
{
    return [=] { return ProjectStarAccount{login, starred}; };
}
Answer failure(Kind kind)
{
    // The return type is spelled out: a body that only throws would otherwise be deduced as
    // returning void, which doesn't fit Answer.
    return [=]() -> ProjectStarAccount { throw ProjectStarFailure(kind); };
}
Answer otherError()
{
    return []() -> ProjectStarAccount { throw std::runtime_error("broken pipe"); };
}

ProjectStarStatus ready(const std::string& login, bool starred)
{
    return {ProjectStarStatus::Ready{{login, starred}}};
}
// A message status carries the text of the kind, not the kind itself, so the tests follow the
// wording without repeating it.
ProjectStarStatus message(Kind kind) { return {ProjectStarStatus::Message{ProjectStarError{kind}.description()}}; }
const ProjectStarStatus kChecking{ProjectStarStatus::Checking{}};

class ProjectStarFixture : public ::testing::Test {
protected:
    ProjectStarFixture()
    {
        harness.projectStarService = service;
        harness.start();
    }
    WorkspaceState& state() { return *harness.state; }
    bool settled() { return harness.pumpUntil([&] { return !state().projectStarTask.isRunning(); }); }
    bool dismissed() { return harness.defaults->boolValue(kDismissedKey).value_or(false); }

    std::shared_ptr<ScriptedProjectStar> service = std::make_shared<ScriptedProjectStar>();
    WorkspaceStateHarness harness;
};

struct CheckCase {
    const char* name;
    bool force;
    Answer answer;
    ProjectStarStatus status;
    bool visible;
};

TEST_F(ProjectStarFixture, ACheckShowsThePromptOnlyWhenForcedOrForAnAccountThatHasNotStarred)
{
    // The last two columns are the status and the prompt once the check has ended. Unforced, the
    // prompt appears in one row alone, the account without a star; forced, it stays whatever the
    // outcome. An exception of another type ends in the unavailable text.
    const std::vector<CheckCase> cases = {
        {"not starred", false, account("me", false), ready("me", false), true},
        {"starred", false, account("me", true), ready("me", true), false},
        {"gh missing", false, failure(Kind::cliMissing), message(Kind::cliMissing), false},
        {"private", false, failure(Kind::privateRepository), message(Kind::privateRepository), false},
        {"any other error", false, otherError(), message(Kind::unavailable), false},
        {"forced, starred", true, account("me", true), ready("me", true), true},
        {"forced, gh missing", true, failure(Kind::cliMissing), message(Kind::cliMissing), true},
        {"forced, any other error", true, otherError(), message(Kind::unavailable), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One state serves all rows, so the prompt a previous row left open is closed first.
        state().projectSupportVisible.set(false);
        state().refreshProjectStar(c.force);
        EXPECT_EQ(state().projectStarStatus.get(), kChecking);
        EXPECT_EQ(state().projectSupportVisible.get(), c.force) << "a forced check shows the prompt at once";
        service->answer(c.answer);
        ASSERT_TRUE(settled());
        EXPECT_EQ(state().projectStarStatus.get(), c.status);
        EXPECT_EQ(state().projectSupportVisible.get(), c.visible);
    }
    EXPECT_EQ(service->statusCalls, int(cases.size()));
}

TEST_F(ProjectStarFixture, AfterDismissalOnlyAForcedCheckRuns)
{
    state().dismissProjectSupport();
    EXPECT_TRUE(dismissed());
    EXPECT_FALSE(state().projectSupportVisible.get());

    state().refreshProjectStar(false);
    // Gives a check that was started by mistake the chance to reach the service and be counted.
    harness.pumpUntilIdle();
    EXPECT_EQ(service->statusCalls, 0);
    EXPECT_EQ(state().projectStarStatus.get(), ProjectStarStatus{});

    state().refreshProjectStar(true);
    EXPECT_TRUE(state().projectSupportVisible.get());
    service->answer(account("me", false));
    ASSERT_TRUE(settled());
    EXPECT_EQ(service->statusCalls, 1);
    EXPECT_EQ(state().projectStarStatus.get(), ready("me", false));
}

TEST_F(ProjectStarFixture, DismissingDuringACheckKeepsThePromptHidden)
{
    state().refreshProjectStar(false);
    harness.pumpUntilIdle();
    // The check is still without its answer here. For an account without a star it would end by
    // showing the prompt, so staying hidden is due to the dismissal.
    state().dismissProjectSupport();
    service->answer(account("me", false));
    ASSERT_TRUE(settled());
    EXPECT_EQ(state().projectStarStatus.get(), ready("me", false)) << "the status still follows the check";
    EXPECT_FALSE(state().projectSupportVisible.get());
}

TEST_F(ProjectStarFixture, AForcedRequestDuringACheckShowsThePromptWithoutASecondCheck)
{
    state().refreshProjectStar(false);
    harness.pumpUntilIdle();
    state().refreshProjectStar(true);
    EXPECT_TRUE(state().projectSupportVisible.get());
    state().starProject();
    service->answer(account("me", true));
    ASSERT_TRUE(settled());
    EXPECT_EQ(service->statusCalls, 1);
    EXPECT_TRUE(service->starLogins.empty());
    EXPECT_EQ(state().projectStarStatus.get(), ready("me", true));
    // The account has starred and the check began unforced, so the prompt is open only because of
    // the second request.
    EXPECT_TRUE(state().projectSupportVisible.get());
}

struct StarCase {
    const char* name;
    Answer answer;
    ProjectStarStatus status;
};

TEST_F(ProjectStarFixture, StarringEndsReadyOrWithTheTextOfWhatWentWrong)
{
    // An exception of another type becomes the unconfirmed text here, where a check would give the
    // unavailable one.
    const std::vector<StarCase> cases = {
        {"confirmed", account("me", true), ready("me", true)},
        {"not confirmed", failure(Kind::unconfirmed), message(Kind::unconfirmed)},
        {"account changed", failure(Kind::accountChanged), message(Kind::accountChanged)},
        {"any other error", otherError(), message(Kind::unconfirmed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh check that ends in a ready account without a star, because the
        // row before left another status behind. The logins are cleared after it so that each
        // row's call is counted alone.
        state().refreshProjectStar(true);
        service->answer(account("me", false));
        ASSERT_TRUE(settled());
        service->starLogins.clear();
        state().starProject();
        EXPECT_EQ(state().projectStarStatus.get(), (ProjectStarStatus{ProjectStarStatus::Starring{{"me", false}}}));
        service->answer(c.answer);
        ASSERT_TRUE(settled());
        EXPECT_EQ(service->starLogins, std::vector<std::string>{"me"});
        EXPECT_EQ(state().projectStarStatus.get(), c.status);
        EXPECT_TRUE(state().projectSupportVisible.get()) << "starring leaves the prompt as it was";
    }
}

TEST_F(ProjectStarFixture, StarringNeedsAReadyAccountThatHasNotStarredAndNothingRunning)
{
    // Idle, and a failed check.
    state().starProject();
    state().refreshProjectStar(true);
    service->answer(failure(Kind::cliMissing));
    ASSERT_TRUE(settled());
    state().starProject();
    // Already starred.
    state().refreshProjectStar(true);
    service->answer(account("me", true));
    ASSERT_TRUE(settled());
    state().starProject();
    // A check running.
    state().refreshProjectStar(true);
    state().starProject();
    EXPECT_EQ(state().projectStarStatus.get(), kChecking);
    service->answer(account("me", false));
    ASSERT_TRUE(settled());
    // Covers the four attempts above at once: idle, failed check, already starred, check running.
    EXPECT_TRUE(service->starLogins.empty());
    EXPECT_EQ(state().projectStarStatus.get(), ready("me", false));
}

TEST_F(ProjectStarFixture, AnAnswerAfterTheStateIsGoneChangesNothing)
{
    state().refreshProjectStar(false);
    harness.pumpUntilIdle();
    std::weak_ptr<WorkspaceState> weak = harness.state;
    harness.state.reset();
    harness.pumpUntilIdle();
    ASSERT_TRUE(weak.expired()) << "the check holds the state only weakly";
    // The waiting call gets its answer with no state left to report to.
    service->answer(account("me", false));
    harness.pumpUntilIdle();
    EXPECT_EQ(service->statusCalls, 1);
}

TEST(ProjectStarWithoutService, ACheckEndsInTheUnavailableText)
{
    // No service is set, so no answer has to be scripted: the check ends by itself, in the same
    // text as an unknown error.
    WorkspaceStateHarness harness;
    harness.start();
    harness.state->refreshProjectStar(true);
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.state->projectStarTask.isRunning(); }));
    EXPECT_EQ(harness.state->projectStarStatus.get(), message(Kind::unavailable));
}

}  // namespace
}  // namespace sorvane::workspace
