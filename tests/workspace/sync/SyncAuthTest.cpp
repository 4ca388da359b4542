#include "GitFixture.h"

#include "workspace/sync/GitAskpassSession.h"

#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

struct AuthCase {
    const char* name;
    const char* remote;
    bool providerAnswers;
    bool authenticated;  // "-c credential.helper=" and GIT_ASKPASS
    int asked;
    std::optional<SyncError::Kind> setupError;
    const char* setupText;
};

class MakeAuth : public GitFixture, public testing::WithParamInterface<AuthCase> {};

TEST_P(MakeAuth, GivesCredentialsToHttpsRemotesOnly) {
    const auto& row = GetParam();
    auto provider = std::make_shared<FixedCredentialProvider>(
        row.providerAnswers ? std::optional<SyncCredential>(SyncCredential{"x-access-token", "tok-42"}) : std::nullopt);
    auto auth = await(SyncRepository::makeAuth(row.remote, provider, askpassBase()));
    EXPECT_EQ(provider->askCount(), row.asked);
    if (row.asked) EXPECT_EQ(provider->askedFor(), (std::vector<std::string>{row.remote}));
    if (row.authenticated) {
        EXPECT_EQ(auth.extraArguments, (Arguments{"-c", "credential.helper="}));
        ASSERT_EQ(auth.environment.size(), 1u);
        const fs::path script = auth.environment.at("GIT_ASKPASS");
        EXPECT_EQ(script.filename(), "askpass.sh");
        EXPECT_EQ(script.parent_path().parent_path(), askpassBase());
        EXPECT_TRUE(fs::exists(script));
        EXPECT_EQ(auth.redactor.redact("tok-42"), "«redacted»");
    } else {
        EXPECT_TRUE(auth.extraArguments.empty());
        EXPECT_TRUE(auth.environment.empty());
        EXPECT_TRUE(askpassLeftovers().empty());
    }
    if (row.setupError) {
        ASSERT_TRUE(auth.setupError);
        EXPECT_EQ(auth.setupError->kind, *row.setupError);
        EXPECT_EQ(auth.setupError->text, row.setupText);
    } else {
        EXPECT_FALSE(auth.setupError);
    }
    auth.cleanupAction();
    EXPECT_TRUE(askpassLeftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Remotes, MakeAuth,
    testing::Values(
        AuthCase{"https", "https://example.org/o/r.git", true, true, 1, std::nullopt, ""},
        AuthCase{"httpsProviderSilent", "https://example.org/o/r.git", false, false, 1, std::nullopt, ""},
        AuthCase{"plainHttpGetsNoToken", "http://127.0.0.1:8080/o/r.git", true, false, 0, std::nullopt, ""},
        AuthCase{"scpLike", "git@example.org:o/r.git", true, false, 0, std::nullopt, ""},
        AuthCase{"ssh", "ssh://git@example.org/o/r.git", true, false, 0, std::nullopt, ""},
        AuthCase{"file", "file:///srv/r.git", true, false, 0, std::nullopt, ""},
        AuthCase{"hostOutsideTheShimsSet", "https://bad_host.example/r.git", true, false, 1,
                 SyncError::Kind::askpassSetupFailed, "remote host contains unsupported characters: bad_host.example"},
        AuthCase{"transportHelper", "ext::sh -c touch% /tmp/owned", true, false, 0, SyncError::Kind::repositoryInvalid,
                 "the remote address ext::sh -c touch% /tmp/owned is not accepted; sync uses https, http, ssh, git and "
                 "file addresses and scp-style paths only."},
        AuthCase{"leadingDash", "-x", true, false, 0, SyncError::Kind::repositoryInvalid,
                 "the remote address -x is not accepted; sync uses https, http, ssh, git and file addresses and "
                 "scp-style paths only."}),
    [](const auto& info) { return std::string(info.param.name); });

class AuthSetup : public GitFixture {};

TEST_F(AuthSetup, PlainAuthStillHidesAPasswordInTheRemote) {
    auto provider = std::make_shared<FixedCredentialProvider>(std::nullopt);
    auto auth = await(SyncRepository::makeAuth("https://ann:pw-in-url@example.org/r.git", provider, askpassBase()));
    EXPECT_TRUE(auth.extraArguments.empty());
    EXPECT_EQ(auth.redactor.redact("said pw-in-url"), "said «redacted»");
}

TEST_F(AuthSetup, ASetupErrorStartsNoGitAndRunsNoCleanup) {
    fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
    bool cleaned = false;
    SyncRepository::Auth auth;
    auth.setupError = SyncError::askpassSetupFailed("remote host contains unsupported characters: a b");
    auth.cleanupAction = [&cleaned] { cleaned = true; };
    auto error = awaitFailure(repository(dir_ / "repo").run({"fetch", "--prune", "origin"}, auth));
    EXPECT_EQ(error.message(), "Could not set up temporary credential helper: remote host contains unsupported characters: a b");
    EXPECT_TRUE(git_.calls().empty());
    EXPECT_FALSE(cleaned);
}

/// Fetch and push against an https origin that the wrapper answers in git's
/// place, so that no network is involved.
class AuthenticatedCall : public GitFixture {
protected:
    void SetUp() override {
        fixtureGit(dir_.path(), {"init", "-q", "-b", "main", "repo"});
        fixtureGit(dir_ / "repo", {"remote", "add", "origin", "https://example.org/o/library.git"});
        provider_ = std::make_shared<FixedCredentialProvider>(SyncCredential{"x-access-token", "tok-SECRET-1"});
        repo_ = repository(dir_ / "repo");
        repo_.timeout = 30;
        repo_.credentialProvider = provider_;
    }
    bool askpassExistedDuringTheCall() {
        auto calls = git_.calls();
        return !calls.empty() && calls.back().askpass && fs::exists(dir_ / "askpass-seen");
    }

    std::shared_ptr<FixedCredentialProvider> provider_;
    SyncRepository repo_;
};

constexpr const char* seeAskpass = R"([ -n "$GIT_ASKPASS" ] && [ -x "$GIT_ASKPASS" ] && touch ../askpass-seen)";

TEST_F(AuthenticatedCall, SucceedsWithTheShimAndRemovesIt) {
    git_.setIntercept(std::string("case \" $* \" in *\" fetch \"*) ") + seeAskpass + "; exit 0 ;; esac");
    await(repo_.fetch());
    auto calls = git_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].arguments, (Arguments{"-c", "credential.helper=", "fetch", "--prune", "origin"}));
    EXPECT_TRUE(askpassExistedDuringTheCall());
    EXPECT_TRUE(askpassLeftovers().empty());
    for (const auto& call : calls) {
        for (const auto& argument : call.arguments) EXPECT_EQ(argument.find("tok-SECRET-1"), std::string::npos);
    }
}

TEST_F(AuthenticatedCall, FailureIsRedactedAndRemovesTheShim) {
    git_.setIntercept(std::string("case \" $* \" in *\" fetch \"*|*\" push \"*) ") + seeAskpass +
                      "; echo 'fatal: token tok-SECRET-1 refused by https://u:tok-SECRET-1@example.org' >&2; exit 128 ;; esac");
    auto fetchError = awaitFailure(repo_.fetch());
    EXPECT_EQ(fetchError, SyncError::gitFailure("-c credential.helper= fetch --prune origin", 128,
                                                "fatal: token «redacted» refused by https://«redacted»@example.org"));
    EXPECT_TRUE(askpassExistedDuringTheCall());
    EXPECT_TRUE(askpassLeftovers().empty());

    auto pushError = awaitFailure(repo_.push("main"));
    EXPECT_EQ(pushError.command, "push origin HEAD:main");
    EXPECT_EQ(pushError.message().find("tok-SECRET-1"), std::string::npos);
    EXPECT_TRUE(askpassLeftovers().empty());
    EXPECT_EQ(provider_->askCount(), 2) << "each call builds its own shim";
}

TEST_F(AuthenticatedCall, TimeOutStillRemovesTheShim) {
    git_.setIntercept(std::string("case \" $* \" in *\" fetch \"*) ") + seeAskpass + "; sleep 60 ;; esac");
    auto state = spawn(repo_.fetch());
    ASSERT_TRUE(main_.runUntil([this] { return fs::exists(dir_ / "askpass-seen"); }, std::chrono::seconds(60)));
    EXPECT_FALSE(askpassLeftovers().empty());
    main_.advance(std::chrono::seconds(31));
    finish(*state);
    ASSERT_TRUE(state->error);
    try {
        std::rethrow_exception(state->error);
    } catch (const GitProcessError& error) {
        EXPECT_EQ(error.kind(), GitProcessError::Kind::timedOut);
        EXPECT_EQ(error.detail(), "-c credential.helper= fetch --prune origin");
    } catch (...) {
        ADD_FAILURE() << "not a runner time-out";
    }
    EXPECT_TRUE(askpassLeftovers().empty());
}

// ---- Failure classification ---------------------------------------------------

struct ClassifyCase {
    const char* name;
    std::string standardOutput;
    std::string standardError;
    SyncError expected;
};

class ClassifyFailure : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyFailure, MapsGitsWordsInOrder) {
    const auto& row = GetParam();
    GitOutput output{2, row.standardOutput, row.standardError};
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x-access-token", "tok-9"});
    EXPECT_EQ(SyncRepository::classifyFailure(output, {"-c", "credential.helper=", "fetch", "--prune", "origin"}, redactor),
              row.expected);
}

const std::string longError(2000, 'e');

INSTANTIATE_TEST_SUITE_P(
    Outputs, ClassifyFailure,
    testing::Values(
        ClassifyCase{"identityBeforeLock", "Author identity unknown\n", "fatal: index.lock exists",
                     SyncError::missingIdentity("git needed a commit author but none is available (-c "
                                                "credential.helper= fetch --prune origin).")},
        ClassifyCase{"overwrite", "", "error: Your local changes to the following files would be overwritten by merge:",
                     SyncError::unsafeState(SyncPauseReason::localChangesWouldBeOverwrittenByMerge)},
        ClassifyCase{"lock", "",
                     "fatal: Unable to create '/r/.git/index.lock': File exists.\n\nAnother git process seems to be running",
                     SyncError::unsafeState(SyncPauseReason::indexLocked)},
        ClassifyCase{"errorExcerpt", "ignored\n", "  fatal: bad tok-9 at https://u:p@h/r  \n",
                     SyncError::gitFailure("-c credential.helper= fetch --prune origin", 2,
                                           "fatal: bad «redacted» at https://«redacted»@h/r")},
        ClassifyCase{"outputWhenErrorIsEmpty", "only on stdout\n", " \n",
                     SyncError::gitFailure("-c credential.helper= fetch --prune origin", 2, "only on stdout")},
        ClassifyCase{"longErrorCut", "", longError,
                     SyncError::gitFailure("-c credential.helper= fetch --prune origin", 2,
                                           std::string(1500, 'e') + "…")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotCommitFailure, NotesStagedChangesOnlyForIdentityAndGenericFailures) {
    constexpr std::string_view note =
        " This snapshot had already staged your changes; they remain staged and nothing is lost. Commit them "
        "manually, or unstage with 'git restore --staged -- .' and sync again.";
    auto generic = SyncRepository::snapshotCommitFailure({1, "", "fatal: broken\n"});
    EXPECT_EQ(generic, SyncError::gitFailure("commit -m <snapshot>", 1, "fatal: broken" + std::string(note)));
    auto identity = SyncRepository::snapshotCommitFailure({128, "", "*** Please tell me who you are.\n"});
    EXPECT_EQ(identity, SyncError::missingIdentity(
                            "git needed a commit author but none is available (commit -m <snapshot>)." + std::string(note)));
    auto lock = SyncRepository::snapshotCommitFailure({128, "", "Another git process seems to be running"});
    EXPECT_EQ(lock, SyncError::unsafeState(SyncPauseReason::indexLocked));
}

}  // namespace
}  // namespace sorvane::workspace::test
