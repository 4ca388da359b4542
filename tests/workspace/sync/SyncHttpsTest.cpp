#include "GitFixture.h"

#include "support/GitSmartHttpServer.h"
#include "workspace/sync/WorkspaceRepoCloner.h"

#include <cstdlib>
#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;
using sorvane::test::GitSmartHttpServer;

constexpr const char* token = "tok-TLS-7f3a9";

/// A library repository served over smart HTTP: "served/library.git" holds
/// one commit; "work" is a clone whose origin is the served address.
class SyncOverHttps : public GitFixture {
protected:
    void SetUp() override {
        certificate_ = sorvane::test::makeTestCertificate(dir_.path(), {"127.0.0.1", "127.0.0.11"});
        ::setenv("GIT_SSL_CAINFO", certificate_.certificate.c_str(), 1);
        fs::create_directory(dir_ / "served");
        fixtureGit(dir_ / "served", {"init", "-q", "--bare", "-b", "main", "library.git"});
        fixtureGit(dir_.path(), {"clone", "-q", "file://" + served().string(), "seed"});
        commitFile(dir_ / "seed", "README.md", "# Library\n");
        fixtureGit(dir_ / "seed", {"push", "-q", "origin", "HEAD:main"});
        provider_ = std::make_shared<FixedCredentialProvider>(SyncCredential{"x-access-token", token});
    }
    void TearDown() override { ::unsetenv("GIT_SSL_CAINFO"); }

    fs::path served() const { return dir_ / "served" / "library.git"; }
    std::unique_ptr<GitSmartHttpServer> server(std::string address = "127.0.0.1", bool tls = true,
                                               std::optional<std::string> requiredToken = std::string(token)) {
        GitSmartHttpServer::Options options;
        options.address = std::move(address);
        options.projectRoot = dir_ / "served";
        if (tls) options.certificate = certificate_;
        options.requiredToken = std::move(requiredToken);
        return std::make_unique<GitSmartHttpServer>(options);
    }
    /// "work" as a clone of the served repository with `origin` as its remote.
    SyncRepository workingClone(const std::string& origin) {
        fixtureGit(dir_.path(), {"clone", "-q", "file://" + served().string(), "work"});
        fixtureGit(work(), {"remote", "set-url", "origin", origin});
        auto repo = repository(work());
        repo.credentialProvider = provider_;
        return repo;
    }
    /// The token is in no recorded argument list and in no text given.
    void expectTokenNowhere(const std::vector<std::string>& texts = {}) {
        for (const auto& call : git_.calls()) {
            for (const auto& argument : call.arguments) EXPECT_EQ(argument.find(token), std::string::npos) << argument;
        }
        for (const auto& text : texts) EXPECT_EQ(text.find(token), std::string::npos) << text;
        EXPECT_TRUE(askpassLeftovers().empty());
    }
    std::string expectedAuthorization() const { return "Basic eC1hY2Nlc3MtdG9rZW46dG9rLVRMUy03ZjNhOQ=="; }

    sorvane::test::TestCertificate certificate_;
    std::shared_ptr<FixedCredentialProvider> provider_;
};

TEST_F(SyncOverHttps, FetchAndPushWithTheToken) {
    auto https = server();
    auto repo = workingClone(https->origin() + "/library.git");
    commitFile(dir_ / "seed", "from-elsewhere.md", "theirs\n");
    fixtureGit(dir_ / "seed", {"push", "-q", "origin", "HEAD:main"});

    await(repo.fetch());
    EXPECT_EQ(await(repo.aheadBehind("refs/remotes/origin/main")), (SyncRepository::AheadBehind{0, 1}));
    await(repo.merge("refs/remotes/origin/main", false));
    commitFile(work(), "mine.md", "ours\n");
    await(repo.push("main"));
    EXPECT_EQ(fixtureGit(served(), {"rev-parse", "main"}), fixtureGit(work(), {"rev-parse", "HEAD"}));

    auto calls = git_.calls();
    ASSERT_GE(calls.size(), 2u);
    for (const auto& call : calls) {
        if (call.arguments.size() > 2 && (call.arguments[2] == "fetch" || call.arguments[2] == "push")) {
            EXPECT_EQ(call.arguments[0] + " " + call.arguments[1], "-c credential.helper=");
            EXPECT_TRUE(call.askpass);
        }
    }
    auto requests = https->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().status, 401) << "git first asks without credentials";
    bool pushed = false;
    for (const auto& request : requests) {
        if (!request.authorization.empty()) EXPECT_EQ(request.authorization, expectedAuthorization());
        pushed = pushed || (request.target.find("git-receive-pack") != std::string::npos && request.status == 200 &&
                            request.method == "POST");
    }
    EXPECT_TRUE(pushed);
    const auto config = sorvane::test::readFile(work() / ".git" / "config");
    EXPECT_EQ(config.find("credential"), std::string::npos) << config;
    expectTokenNowhere({config});
}

TEST_F(SyncOverHttps, StalePushIsRejectedWithoutTheToken) {
    auto https = server();
    auto repo = workingClone(https->origin() + "/library.git");
    commitFile(dir_ / "seed", "a.md", "theirs\n");
    fixtureGit(dir_ / "seed", {"push", "-q", "origin", "HEAD:main"});
    commitFile(work(), "a.md", "ours\n");
    auto error = awaitFailure(repo.push("main"));
    EXPECT_EQ(error.kind, SyncError::Kind::pushRejected);
    EXPECT_NE(error.text.find("[rejected]"), std::string::npos) << error.text;
    expectTokenNowhere({error.message()});
}

TEST_F(SyncOverHttps, CloneWithTheTokenKeepsItOutOfTheConfiguration) {
    auto https = server();
    const auto target = dir_ / "restored";
    auto result = await(WorkspaceRepoCloner::clone(https->origin() + "/library.git", target, provider_, 300,
                                                   gitProcess(), askpassBase()));
    EXPECT_EQ(result, target);
    EXPECT_EQ(sorvane::test::readFile(target / "README.md"), "# Library\n");
    const auto config = sorvane::test::readFile(target / ".git" / "config");
    EXPECT_NE(config.find("url = " + https->origin() + "/library.git"), std::string::npos) << config;
    EXPECT_EQ(config.find("x-access-token"), std::string::npos) << config;
    EXPECT_EQ(git_.calls().front().arguments,
              (Arguments{"-c", "credential.helper=", "clone", "--", https->origin() + "/library.git", target.string()}));
    expectTokenNowhere({config});
}

TEST_F(SyncOverHttps, TokenWrittenIntoTheAddressNeverReachesGitOrTheError) {
    auto https = server();
    const auto target = dir_ / "restored";
    auto silent = std::make_shared<FixedCredentialProvider>(std::nullopt);
    const auto address = "https://x-access-token:" + std::string(token) + "@" + https->origin().substr(8) + "/library.git";
    auto error = awaitFailure(WorkspaceRepoCloner::clone(address, target, silent, 300, gitProcess(), askpassBase()));
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);
    EXPECT_EQ(error.command, "clone -- " + https->origin() + "/library.git " + target.string());
    EXPECT_FALSE(fs::exists(target));
    for (const auto& request : https->requests()) EXPECT_EQ(request.authorization, "");
    expectTokenNowhere({error.message()});
}

TEST_F(SyncOverHttps, RedirectToALookAlikeHostGetsNoCredentials) {
    auto lookAlike = server("127.0.0.11");
    GitSmartHttpServer::Options options;
    options.projectRoot = dir_ / "served";
    options.certificate = certificate_;
    options.redirectOrigin = lookAlike->origin();
    GitSmartHttpServer redirecting(options);
    auto repo = workingClone(redirecting.origin() + "/library.git");

    auto error = awaitFailure(repo.fetch());
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);
    auto requests = lookAlike->requests();
    ASSERT_FALSE(requests.empty()) << "git followed the redirect";
    for (const auto& request : requests) EXPECT_EQ(request.authorization, "") << request.target;
    expectTokenNowhere({error.message()});
}

TEST_F(SyncOverHttps, RedirectToTheSameHostWithoutTlsGetsNoCredentials) {
    auto plain = server("127.0.0.1", false);
    GitSmartHttpServer::Options options;
    options.projectRoot = dir_ / "served";
    options.certificate = certificate_;
    options.redirectOrigin = plain->origin();
    GitSmartHttpServer redirecting(options);
    auto repo = workingClone(redirecting.origin() + "/library.git");

    auto error = awaitFailure(repo.fetch());
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);
    auto requests = plain->requests();
    ASSERT_FALSE(requests.empty()) << "git followed the redirect";
    for (const auto& request : requests) EXPECT_EQ(request.authorization, "") << request.target;
    expectTokenNowhere({error.message()});
}

TEST_F(SyncOverHttps, PlainHttpRemoteIsNeverGivenTheToken) {
    // A server that wants no credentials still syncs.
    auto open = server("127.0.0.1", false, std::nullopt);
    auto repo = workingClone(open->origin() + "/library.git");
    await(repo.fetch());
    commitFile(work(), "mine.md", "ours\n");
    await(repo.push("main"));
    EXPECT_EQ(fixtureGit(served(), {"rev-parse", "main"}), fixtureGit(work(), {"rev-parse", "HEAD"}));

    // One that wants them fails without ever seeing the token.
    auto guarded = server("127.0.0.1", false);
    fixtureGit(work(), {"remote", "set-url", "origin", guarded->origin() + "/library.git"});
    auto error = awaitFailure(repo.fetch());
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);

    EXPECT_EQ(provider_->askCount(), 0);
    for (const auto& call : git_.calls()) {
        EXPECT_FALSE(call.askpass);
        EXPECT_NE(call.arguments.front(), "-c");
    }
    for (auto* http : {open.get(), guarded.get()}) {
        for (const auto& request : http->requests()) EXPECT_EQ(request.authorization, "");
    }
    expectTokenNowhere({error.message()});
}

TEST_F(SyncOverHttps, TransportHelperOriginNeverStartsTheFetch) {
    auto repo = workingClone("https://127.0.0.1:1/library.git");
    for (const char* origin : {"ext::sh -c touch% /tmp/owned", "-x"}) {
        fixtureGit(work(), {"config", "remote.origin.url", origin});
        git_.clear();
        auto error = awaitFailure(repo.fetch());
        EXPECT_EQ(error.kind, SyncError::Kind::repositoryInvalid) << origin;
        EXPECT_EQ(git_.argumentLists(), (std::vector<Arguments>{{"remote", "get-url", "origin"}})) << origin;
        EXPECT_EQ(provider_->askCount(), 0);
    }
}

}  // namespace
}  // namespace sorvane::workspace::test
