/*
 * Tests how the project's own repository is starred through the gh command line tool: the error
 * texts, the argument lists, the decoding of the GraphQL answer and the running of the child
 * process. The process tests put a shell script named gh first on the PATH; it logs its calls and
 * answers from files in a temporary folder. Operations run on a main loop driven by the test,
 * whose clock the test can advance, so a time limit is reached without a real wait.
 */
#include "workspace/github/ProjectStarService.h"
#include "workspace/github/ProjectStarStatus.h"

#include "StarsTestSupport.h"
#include "support/TempDir.h"

#include <asio/error.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using sorvane::test::readFile;
using sorvane::test::TempDir;
using Kind = ProjectStarError::Kind;

// The text starts with the brace of the outermost object, so a test can add a top-level member by
// inserting at index 1.
std::string statusJSON(const std::string& login, bool starred, bool isPrivate = false,
                       const std::string& name = projectRepositoryOwner() + "/quarlo") {
    return R"({"data":{"viewer":{"login":")" + login + R"("},"repository":{"nameWithOwner":")" + name +
           R"(","isPrivate":)" + (isPrivate ? "true" : "false") + R"(,"viewerHasStarred":)" + (starred ? "true" : "false") +
           "}}}";
}

// An empty result means the output decoded. An exception of another type passes through and fails
// the test.
std::optional<Kind> decodeFailure(const std::string& output) {
    try {
        ProjectStarService::decodeStatus(output);
    } catch (const ProjectStarFailure& failure) {
        return failure.error().kind;
    }
    return std::nullopt;
}

TEST(ProjectStar, ErrorTexts) {
    EXPECT_EQ(ProjectStarError{Kind::cliMissing}.description(), "未找到 GitHub CLI。安装 gh 并登录后，可在这里直接点 Star。");
    EXPECT_EQ(ProjectStarError{Kind::unavailable}.description(),
              "暂时无法通过 gh 访问 GitHub。请确认已登录 " + projectGitHubHost() + "、网络和访问权限正常。");
    EXPECT_EQ(ProjectStarError{Kind::privateRepository}.description(), "Quarlo 仓库尚未公开，公开后可在这里直接点 Star。");
    EXPECT_EQ(ProjectStarError{Kind::accountChanged}.description(), "GitHub 账号已变更，请重新检查后再点 Star。");
    EXPECT_EQ(ProjectStarError{Kind::unconfirmed}.description(), "尚未确认 Star 成功，请重新检查状态。");
}

TEST(ProjectStar, StatusStartsIdleAndComparesPayloads) {
    // Two statuses are equal only if both the state and its account agree: Ready and Starring
    // differ even with the same account.
    EXPECT_EQ(ProjectStarStatus{}, ProjectStarStatus{ProjectStarStatus::Idle{}});
    EXPECT_NE((ProjectStarStatus{ProjectStarStatus::Ready{{"me", false}}}),
              (ProjectStarStatus{ProjectStarStatus::Starring{{"me", false}}}));
    EXPECT_NE((ProjectStarStatus{ProjectStarStatus::Ready{{"me", false}}}),
              (ProjectStarStatus{ProjectStarStatus::Ready{{"me", true}}}));
}

TEST(ProjectStar, CommandLines) {
    const auto owner = projectRepositoryOwner();
    const auto host = projectGitHubHost();
    // Every argument is an element of its own, so the spaces and quotes in the query need no shell
    // quoting.
    EXPECT_EQ(ProjectStarService::statusArguments(),
              (std::vector<std::string>{"api", "--hostname", host, "graphql", "-f",
                                        "query=query { viewer { login } repository(owner: \"" + owner +
                                            "\", name: \"quarlo\") { nameWithOwner isPrivate viewerHasStarred } }"}));
    EXPECT_EQ(ProjectStarService::starArguments(),
              (std::vector<std::string>{"api", "--hostname", host, "--method", "PUT", "user/starred/" + owner + "/quarlo",
                                        "--silent"}));
}

TEST(ProjectStar, DecodesTheGraphQLAnswer) {
    EXPECT_EQ(ProjectStarService::decodeStatus(statusJSON("me", true)), (ProjectStarAccount{"me", true}));
    // The repository name is compared without regard to case. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    auto upper = projectRepositoryOwner() + "/QUARLO";
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ProjectStarService::decodeStatus(statusJSON("me", false, false, upper)), (ProjectStarAccount{"me", false}));
    auto withEmptyErrors = statusJSON("me", false);
    // An empty errors list does not spoil the answer, whereas one entry does, even beside complete
    // data, as the withErrors case shows.
    withEmptyErrors.insert(1, R"("errors":[],)");
    EXPECT_EQ(ProjectStarService::decodeStatus(withEmptyErrors), (ProjectStarAccount{"me", false}));

    struct Case {
        std::string output;
        Kind kind;
    };
    auto withErrors = statusJSON("me", false);
    withErrors.insert(1, R"("errors":[{"message":"x"}],)");
    // Broken JSON, absent parts, an empty login, a foreign repository and a string in place of a
    // boolean all count as unavailable. A private repository has its own kind, even when it is
    // already starred.
    const Case cases[] = {
        {"not json", Kind::unavailable},
        {"{}", Kind::unavailable},
        {R"({"data":null})", Kind::unavailable},
        {withErrors, Kind::unavailable},
        {statusJSON("", false), Kind::unavailable},
        {statusJSON("me", false, false, "someone/else"), Kind::unavailable},
        {R"({"data":{"viewer":{"login":"me"}}})", Kind::unavailable},
        {R"({"data":{"viewer":{"login":"me"},"repository":{"nameWithOwner":"a/quarlo","isPrivate":"no","viewerHasStarred":true}}})",
         Kind::unavailable},
        {statusJSON("me", true, true), Kind::privateRepository},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeFailure(c.output), c.kind) << c.output;
}

/// A fake `gh` in a folder of its own: it logs its arguments, answers the
/// status query with status.json and records a star.
class FakeGh : public testing::Test {
protected:
    FakeGh() {
        fs::create_directories(temp / "bin");
        // The PUT call copies starred.json over status.json, so the next status query shows the
        // star. A test can replace starred.json to change what the star achieves, or the whole
        // script. Each call adds one line to the log.
        writeScript(R"(#!/bin/sh
printf '%s\n' "$*" >> "$FAKE_DIR/log"
case "$*" in
  *"--method PUT"*) cp "$FAKE_DIR/starred.json" "$FAKE_DIR/status.json"; exit "${STAR_EXIT:-0}" ;;
  *graphql*) cat "$FAKE_DIR/status.json" ;;
esac
)");
        temp.write("status.json", statusJSON("me", false));
        temp.write("starred.json", statusJSON("me", true));
    }

    void writeScript(const std::string& text) {
        const auto path = temp.write("bin/gh", text);
        // Sets the execute bit, without which the script would be passed over when gh is looked
        // up.
        fs::permissions(path, fs::perms::owner_all);
    }

    // The system folders follow the script's own folder because it needs cp and cat. GH_DEBUG and
    // GH_PAGER are there so that a test can see what the child receives in their place.
    platform::EnvironmentMap environment() {
        return {{"PATH", (temp / "bin").string() + ":/usr/bin:/bin"}, {"FAKE_DIR", temp.path().string()}, {"GH_DEBUG", "1"},
                {"GH_PAGER", "less"}};
    }

    // The runner captures the fixture, so a service must not outlive it. The limit of 60 seconds
    // is measured on the test's clock.
    ProjectStarService service() {
        return ProjectStarService([this](std::vector<std::string> arguments) {
            return ProjectStarService::runCLI(std::move(arguments), std::nullopt, environment(), 60, main.clock());
        });
    }

    template <class T>
    std::shared_ptr<test::Started<T>> finish(asio::awaitable<T> operation) {
        return test::finish(main, std::move(operation));
    }

    // An empty result says only that no ProjectStarFailure was thrown; the operation may have
    // succeeded or failed in another way.
    template <class T>
    static std::optional<Kind> failed(const test::Started<T>& started) {
        auto failure = test::thrown<ProjectStarFailure>(started);
        return failure ? std::optional(failure->error().kind) : std::nullopt;
    }

    // Declared before main, so the loop is destroyed first, while the folder still exists.
    TempDir temp;
    ManualMainLoop main;
};

TEST_F(FakeGh, StatusAndStar) {
    auto status = finish(service().status());
    ASSERT_TRUE(status->value);
    EXPECT_EQ(*status->value, (ProjectStarAccount{"me", false}));

    auto starred = finish(service().star("me"));
    ASSERT_TRUE(starred->value) << (failed(*starred) ? ProjectStarError{*failed(*starred)}.description() : "");
    EXPECT_EQ(*starred->value, (ProjectStarAccount{"me", true}));
    const auto log = readFile(temp / "log");
    EXPECT_NE(log.find("api --hostname " + projectGitHubHost() + " --method PUT user/starred/"), std::string::npos) << log;

    // Already starred: no second star command.
    auto again = finish(service().star("me"));
    ASSERT_TRUE(again->value);
    const auto after = readFile(temp / "log");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 5) << after;  // status; status, star, status; status
    // The script only appends to the log, so searching from the old length covers just the calls
    // made since.
    EXPECT_EQ(after.find("--method", log.size()), std::string::npos) << after;
}

TEST_F(FakeGh, AnotherAccountIsNeverStarredFor) {
    // Logins are compared with case, unlike repository names: ME is not me, and no PUT is sent.
    auto changed = finish(service().star("ME"));
    EXPECT_EQ(failed(*changed), Kind::accountChanged);
    EXPECT_EQ(readFile(temp / "log").find("--method"), std::string::npos);
}

TEST_F(FakeGh, AFailedStarIsUnconfirmed) {
    // The star command still exits with 0, but the status query after it shows no star. Exit
    // status alone is not taken as success.
    temp.write("starred.json", statusJSON("me", false));
    auto notShown = finish(service().star("me"));
    EXPECT_EQ(failed(*notShown), Kind::unconfirmed);
}

TEST_F(FakeGh, ChildEnvironmentAndFolder) {
    writeScript("#!/bin/sh\npwd; env | sort\n");
    auto run = finish(ProjectStarService::runCLI({"x"}, std::nullopt, environment(), 60, main.clock()));
    ASSERT_TRUE(run->value);
    const auto& out = *run->value;
    // pwd prints first, so this shows that the child runs in the root folder. Its line also gives
    // each variable after it a preceding newline, which lets the searches below match from the
    // start of a line.
    EXPECT_TRUE(out.starts_with("/\n")) << out;
    EXPECT_NE(out.find("\nGH_PROMPT_DISABLED=1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nGH_PAGER=cat\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("GH_DEBUG"), std::string::npos) << out;
}

TEST_F(FakeGh, OutputIsCappedAt65536Bytes) {
    // Output over the cap is refused as a whole and not cut to fit.
    for (auto [bytes, accepted] : {std::pair{65536, true}, std::pair{65537, false}}) {
        writeScript("#!/bin/sh\nhead -c " + std::to_string(bytes) + " /dev/zero\n");
        auto run = finish(ProjectStarService::runCLI({}, std::nullopt, environment(), 60, main.clock()));
        if (accepted) {
            ASSERT_TRUE(run->value) << bytes;
            EXPECT_EQ(run->value->size(), 65536u);
        } else {
            EXPECT_EQ(failed(*run), Kind::unavailable) << bytes;
        }
    }
}

TEST_F(FakeGh, NonZeroExitAndBadLimitsAreUnavailable) {
    writeScript("#!/bin/sh\necho '{}'; exit 4\n");
    EXPECT_EQ(failed(*finish(ProjectStarService::runCLI({}, std::nullopt, environment(), 60, main.clock()))), Kind::unavailable);
    // NaN needs its own case because every ordered comparison with it is false, so a check such as
    // limit <= 0 would let it through.
    for (double limit : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(failed(*finish(ProjectStarService::runCLI({}, std::nullopt, environment(), limit, main.clock()))),
                  Kind::unavailable);
    }
}

TEST_F(FakeGh, AGhThatNeverExitsIsStoppedAtTheLimit) {
    // exec turns the shell into the sleep, so stopping the child stops the sleep too. The started
    // file tells the test that the child is running before the clock moves.
    writeScript("#!/bin/sh\ntouch \"$FAKE_DIR/started\"\nexec sleep 1000\n");
    auto started = test::start(main, ProjectStarService::runCLI({}, std::nullopt, environment(), 15, main.clock()));
    ASSERT_TRUE(main.runUntil([&] { return fs::exists(temp / "started"); }, 60s));
    main.runUntilIdle();
    EXPECT_FALSE(started->done);
    // One second past the limit of 15. Until here the operation must still be pending, because no
    // time had been advanced by the test.
    main.advance(16s);
    // The clock keeps moving during the wait, so that any further delay measured on it can run out
    // as well.
    ASSERT_TRUE(main.runUntil([&] {
        main.advance(100ms);
        return started->done;
    }, 60s));
    EXPECT_EQ(failed(*started), Kind::unavailable);
}

TEST_F(FakeGh, CancelDuringTheQueryIsCancellation) {
    writeScript("#!/bin/sh\ntouch \"$FAKE_DIR/started\"\nexec sleep 1000\n");
    // Kept in a variable because the operation runs across several statements; a temporary would
    // be gone after the next line.
    const auto stars = service();
    auto started = test::start(main, stars.status());
    ASSERT_TRUE(main.runUntil([&] { return fs::exists(temp / "started"); }, 60s));
    started->cancel.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(main.runUntil([&] {
        main.advance(100ms);
        return started->done;
    }, 60s));
    // Cancelling must not look like a gh failure: it surfaces as a system_error with
    // operation_aborted, which callers can tell apart.
    EXPECT_FALSE(failed(*started));
    auto cancelled = test::thrown<std::system_error>(*started);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code(), asio::error::operation_aborted);
}

TEST_F(FakeGh, LocatingGh) {
    EXPECT_EQ(ProjectStarService::locateCLI(environment()), temp / "bin" / "gh");
    // Relative entries are never searched; a file without its x bit is skipped.
    fs::create_directories(temp / "plain");
    temp.write("plain/gh", "#!/bin/sh\n");
    fs::permissions(temp / "plain" / "gh", fs::perms::owner_read | fs::perms::owner_write);
    // The first entry is relative and the second holds a gh without its execute bit, so the search
    // has to reach the third.
    const auto found = ProjectStarService::locateCLI({{"PATH", "bin:" + (temp / "plain").string() + ":" + (temp / "bin").string()}});
    EXPECT_EQ(found, temp / "bin" / "gh");
    // Without a PATH the result depends on the machine, so both fixed places and no result are
    // accepted.
    const auto fallback = ProjectStarService::locateCLI({});
    if (fallback) EXPECT_TRUE(*fallback == "/usr/local/bin/gh" || *fallback == "/usr/bin/gh") << *fallback;
    auto missing = finish(ProjectStarService::runCLI({}, std::nullopt, {{"PATH", (temp / "plain").string()}}, 60, main.clock()));
    // The kind is checked only where neither fixed place has a gh, since an installed one would be
    // found and run.
    if (!fs::exists("/usr/local/bin/gh") && !fs::exists("/usr/bin/gh")) EXPECT_EQ(failed(*missing), Kind::cliMissing);
}

}  // namespace
}  // namespace sorvane::workspace
