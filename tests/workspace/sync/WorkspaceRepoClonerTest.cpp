#include "GitFixture.h"

#include "workspace/sync/WorkspaceRepoCloner.h"

#include <fstream>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

class RepoCloner : public GitFixture {
protected:
    void SetUp() override { makeRemoteAndClones(); }

    asio::awaitable<fs::path> clone(std::string remote, fs::path target,
                                    std::shared_ptr<SyncCredentialProviding> provider = nullptr) {
        return WorkspaceRepoCloner::clone(std::move(remote), std::move(target), std::move(provider), 300, gitProcess(),
                                          askpassBase());
    }
    CloneError cloneRefusal(asio::awaitable<fs::path> task) {
        try {
            await(std::move(task));
        } catch (const CloneFailure& failure) {
            return failure.error();
        }
        ADD_FAILURE() << "the target was not refused";
        return {};
    }
    std::vector<std::string> entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RepoCloner, ClonesIntoAMissingFolderAndChecksTheWorkTree) {
    const auto target = dir_ / "restored";
    git_.clear();
    EXPECT_EQ(await(clone(remoteURL(), target)), target);
    auto calls = git_.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, (Arguments{"clone", "--", remoteURL(), target.string()}));
    EXPECT_EQ(calls[0].workingDirectory, fs::canonical(dir_.path()).string());
    EXPECT_EQ(calls[0].askpass, std::nullopt);
    EXPECT_EQ(calls[1].arguments, (Arguments{"rev-parse", "--show-toplevel"}));
    EXPECT_EQ(calls[1].workingDirectory, fs::canonical(target).string());
    EXPECT_EQ(sorvane::test::readFile(target / "README.md"), "# Library\n");
}

TEST_F(RepoCloner, ClonesIntoAnEmptyFolder) {
    const auto target = dir_ / "empty";
    fs::create_directory(target);
    EXPECT_EQ(await(clone(remoteURL(), target)), target);
    EXPECT_TRUE(fs::exists(target / ".git"));
}

TEST_F(RepoCloner, RefusesAFolderWithAnyEntryBeforeGitStarts) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sample;
    };
    const Case cases[] = {
        {{".DS_Store"}, {".DS_Store"}},
        {{"g", "c", "a", "f", ".hidden", "e", "b"}, {".hidden", "a", "b", "c", "e"}},
    };
    int index = 0;
    for (const auto& row : cases) {
        const auto target = dir_ / ("full" + std::to_string(index++));
        fs::create_directories(target);
        for (const auto& name : row.names) std::ofstream(target / name) << "mine";
        git_.clear();
        auto error = cloneRefusal(clone(remoteURL(), target));
        EXPECT_EQ(error, (CloneError{CloneError::Kind::targetNotEmpty, target.string(), row.sample}));
        EXPECT_TRUE(git_.calls().empty());
        EXPECT_EQ(entries(target).size(), row.names.size());
    }
}

TEST_F(RepoCloner, RefusesAFile) {
    const auto target = dir_ / "a-file";
    std::ofstream(target) << "keep me";
    EXPECT_EQ(cloneRefusal(clone(remoteURL(), target)),
              (CloneError{CloneError::Kind::targetNotADirectory, target.string(), {}}));
    EXPECT_EQ(sorvane::test::readFile(target), "keep me");
    EXPECT_TRUE(git_.calls().empty());
}

TEST_F(RepoCloner, FailedCloneRemovesTheCreatedFolderButNotItsParent) {
    const auto target = dir_ / "new-parent" / "restored";
    auto error = awaitFailure(clone("file://" + (dir_ / "missing.git").string(), target));
    EXPECT_EQ(error.kind, SyncError::Kind::gitFailure);
    EXPECT_EQ(error.command, "clone -- file://" + (dir_ / "missing.git").string() + " " + target.string());
    EXPECT_EQ(error.exitCode, 128);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(dir_ / "new-parent"));
}

TEST_F(RepoCloner, FailedCloneKeepsAnExistingEmptyFolderEmpty) {
    const auto target = dir_ / "chosen";
    fs::create_directory(target);
    // git gets as far as creating the repository before it fails.
    git_.setIntercept(R"(if [ "$1" = clone ]; then mkdir -p "$4/.git/objects"; echo 'fatal: remote hung up' >&2; exit 128; fi)");
    auto error = awaitFailure(clone(remoteURL(), target));
    EXPECT_EQ(error.text, "fatal: remote hung up");
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(entries(target).empty());
}

TEST_F(RepoCloner, CredentialsInTheAddressNeverReachGit) {
    auto provider = std::make_shared<FixedCredentialProvider>(std::nullopt);
    const auto target = dir_ / "restored";
    git_.setIntercept(R"(if [ "$1" = clone ]; then echo "fatal: Authentication failed for '$3'" >&2; exit 128; fi)");
    auto error = awaitFailure(clone("https://ann:pa55word@example.org/o/library.git", target, provider));
    auto calls = git_.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (Arguments{"clone", "--", "https://example.org/o/library.git", target.string()}));
    EXPECT_EQ(error, SyncError::gitFailure("clone -- https://example.org/o/library.git " + target.string(), 128,
                                           "fatal: Authentication failed for 'https://example.org/o/library.git'"));
    EXPECT_EQ(provider->askedFor(), (std::vector<std::string>{"https://example.org/o/library.git"}));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(RepoCloner, RefusedAddressesStartNoGitAndCreateNothing) {
    for (const char* remote : {"ext::sh -c touch% /tmp/owned", "-x", "--upload-pack=touch /tmp/owned"}) {
        const auto target = dir_ / "never";
        auto error = awaitFailure(clone(remote, target));
        EXPECT_EQ(error.kind, SyncError::Kind::repositoryInvalid) << remote;
        EXPECT_TRUE(git_.calls().empty()) << remote;
        EXPECT_FALSE(fs::exists(target)) << remote;
    }
}

TEST_F(RepoCloner, ShimSetupFailureLeavesTheCreatedFolder) {
    auto provider = std::make_shared<FixedCredentialProvider>(SyncCredential{"x-access-token", "tok"});
    const auto target = dir_ / "restored";
    auto error = awaitFailure(clone("https://under_score.example/r.git", target, provider));
    EXPECT_EQ(error, SyncError::askpassSetupFailed("remote host contains unsupported characters: under_score.example"));
    EXPECT_TRUE(git_.calls().empty());
    EXPECT_TRUE(fs::is_directory(target));
}

TEST_F(RepoCloner, CloneThatIsNoWorkTreeIsDiscarded) {
    const auto target = dir_ / "restored";
    git_.setIntercept(R"(if [ "$1" = rev-parse ]; then echo 'fatal: not a git repository' >&2; exit 128; fi)");
    auto error = awaitFailure(clone(remoteURL(), target));
    EXPECT_EQ(error, SyncError::repositoryInvalid("clone reported success but " + target.string() +
                                                  " is not a work tree: fatal: not a git repository"));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(RepoCloner, CancelledCloneLeavesNothing) {
    const auto target = dir_ / "restored";
    git_.setIntercept(R"(if [ "$1" = clone ]; then mkdir -p "$4/.git" && touch "$4/.git/started"; sleep 60; fi)");
    auto state = spawn(clone(remoteURL(), target));
    ASSERT_TRUE(main_.runUntil([&] { return fs::exists(target / ".git" / "started"); }, std::chrono::seconds(60)));
    state->signal.emit(asio::cancellation_type::terminal);
    finish(*state);
    ASSERT_TRUE(state->error);
    try {
        std::rethrow_exception(state->error);
    } catch (const GitProcessError& error) {
        EXPECT_EQ(error.kind(), GitProcessError::Kind::cancelled);
    } catch (...) {
        ADD_FAILURE() << "not a runner cancellation";
    }
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(RepoCloner, GitThatCannotStartLeavesNothing) {
    const auto target = dir_ / "restored";
    GitProcess missing = gitProcess();
    missing.executable = dir_ / "no-such-git";
    try {
        await(WorkspaceRepoCloner::clone(remoteURL(), target, nullptr, 300, missing, askpassBase()));
        ADD_FAILURE() << "cloned";
    } catch (const GitProcessError& error) {
        EXPECT_EQ(error.kind(), GitProcessError::Kind::launchFailed);
    }
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(RepoCloner, VerificationThatTimesOutKeepsTheClone) {
    const auto target = dir_ / "restored";
    git_.setIntercept(R"(if [ "$1" = rev-parse ]; then touch ../verifying; sleep 60; fi)");
    auto state = spawn(clone(remoteURL(), target));
    ASSERT_TRUE(main_.runUntil([&] { return fs::exists(dir_ / "verifying"); }, std::chrono::seconds(60)));
    main_.advance(std::chrono::seconds(301));
    finish(*state);
    ASSERT_TRUE(state->error);
    try {
        std::rethrow_exception(state->error);
    } catch (const GitProcessError& error) {
        EXPECT_EQ(error.kind(), GitProcessError::Kind::timedOut);
        EXPECT_EQ(error.detail(), "rev-parse --show-toplevel");
    } catch (...) {
        ADD_FAILURE() << "not a runner time-out";
    }
    EXPECT_TRUE(fs::exists(target / "README.md"));
}

TEST(CloneErrorText, NamesTheTargetAndItsEntries) {
    EXPECT_EQ((CloneError{CloneError::Kind::targetNotEmpty, "/home/a/lib", {"a.md", "b.md"}}).message(),
              "Clone target /home/a/lib is not empty (a.md, b.md). Nothing was overwritten.");
    EXPECT_EQ((CloneError{CloneError::Kind::targetNotADirectory, "/home/a/lib", {}}).message(),
              "Clone target /home/a/lib exists and is not a folder.");
}

}  // namespace
}  // namespace sorvane::workspace::test
