#pragma once

#include "platform/concurrency/ManualMainLoop.h"
#include "support/TempDir.h"
#include "workspace/sync/GitProcess.h"
#include "workspace/sync/SyncCredentialProviding.h"
#include "workspace/sync/SyncRepository.h"

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// Gives this test process's git children a private HOME and no system or
/// global configuration (once per process).
void isolateGitConfiguration();

/// Runs the real git on a fixture repository (`git -C dir ...`) with a fixed
/// identity; a failing call is a test failure. Returns standard output.
std::string fixtureGit(const std::filesystem::path& dir, const std::vector<std::string>& arguments);

/// One git call as the recording wrapper saw it.
struct RecordedCall {
    std::string workingDirectory;
    std::optional<std::string> askpass;         // GIT_ASKPASS when set
    std::optional<std::string> optionalLocks;   // GIT_OPTIONAL_LOCKS when set
    std::vector<std::string> arguments;
};

/// A stand-in for /usr/bin/git that appends each call to a log and then runs
/// the real git; `intercept` is shell code run first, with the arguments in
/// "$@", which may answer in git's place and exit.
class RecordingGit {
public:
    explicit RecordingGit(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return script_; }
    void setIntercept(const std::string& shellCode);
    std::vector<RecordedCall> calls() const;
    /// Only the argument lists.
    std::vector<std::vector<std::string>> argumentLists() const;
    void clear();

private:
    void write();
    std::filesystem::path script_;
    std::filesystem::path log_;
    std::string intercept_;
};

/// A credential provider that answers one fixed credential (or nothing) and
/// counts how often it was asked.
class FixedCredentialProvider : public SyncCredentialProviding {
public:
    explicit FixedCredentialProvider(std::optional<SyncCredential> credential) : credential_(std::move(credential)) {}
    asio::awaitable<std::optional<SyncCredential>> credentials(std::string remoteURL) override;
    int askCount() const { return asked_; }
    std::vector<std::string> askedFor() const { return remotes_; }

private:
    std::optional<SyncCredential> credential_;
    std::atomic<int> asked_{0};
    std::vector<std::string> remotes_;
};

/// A task spawned on the manual main loop, with its outcome.
template <class T>
struct Spawned {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    asio::cancellation_signal signal;
};
struct Nothing {};

/// The common ground of the git step tests: a temporary folder with a bare
/// remote "remote.git", a clone "work" of it and a second clone "other" (the
/// other machine), the recording wrapper, and the manual main loop the steps
/// run on.
class GitFixture : public testing::Test {
protected:
    GitFixture();

    std::filesystem::path remotePath() const { return dir_ / "remote.git"; }
    std::string remoteURL() const { return "file://" + remotePath().string(); }
    std::filesystem::path work() const { return dir_ / "work"; }
    std::filesystem::path other() const { return dir_ / "other"; }
    std::filesystem::path askpassBase() const { return dir_ / "askpass"; }

    /// Creates the bare remote with one commit on main and clones it into
    /// "work" and "other".
    void makeRemoteAndClones();
    /// A repository for `root` whose git is the recording wrapper.
    SyncRepository repository(const std::filesystem::path& root,
                              std::optional<GitIdentity> identity = GitIdentity{"Sync Bot", "sync@example.com"});
    GitProcess gitProcess();

    /// Commits `contents` to `file` in `clone` with the fixture identity.
    void commitFile(const std::filesystem::path& clone, const std::string& file, const std::string& contents);
    /// Whatever is left in the askpass folder.
    std::vector<std::string> askpassLeftovers() const;

    template <class T>
    std::shared_ptr<Spawned<T>> spawn(asio::awaitable<T> task) {
        auto state = std::make_shared<Spawned<T>>();
        asio::co_spawn(main_.executor(), std::move(task),
                       asio::bind_cancellation_slot(state->signal.slot(), [state](std::exception_ptr error, T value) {
                           state->done = true;
                           state->error = error;
                           if (!error) state->value = std::move(value);
                       }));
        main_.runUntilIdle();
        return state;
    }
    std::shared_ptr<Spawned<Nothing>> spawn(asio::awaitable<void> task);

    /// Runs the task to its end and returns its value; rethrows its error.
    template <class T>
    T await(asio::awaitable<T> task) {
        auto state = spawn(std::move(task));
        finish(*state);
        if (state->error) std::rethrow_exception(state->error);
        return std::move(*state->value);
    }
    void await(asio::awaitable<void> task);

    /// Runs the task and returns the SyncError it failed with.
    template <class T>
    SyncError awaitFailure(asio::awaitable<T> task) {
        try {
            await(std::move(task));
        } catch (const SyncFailure& failure) {
            return failure.error();
        }
        ADD_FAILURE() << "the step did not fail with a SyncError";
        return SyncError::cancelled();
    }

    template <class T>
    void finish(Spawned<T>& state) {
        ASSERT_TRUE(main_.runUntil([&state] { return state.done; }, std::chrono::seconds(60)));
    }

    concurrency::ManualMainLoop main_;
    sorvane::test::TempDir dir_{"git-sync"};
    RecordingGit git_{dir_.path()};
};

}  // namespace sorvane::workspace::test
