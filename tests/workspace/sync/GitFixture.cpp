/*
 * Builds throwaway git repositories for the sync tests and makes git calls observable. The
 * fixture's own commands go straight to the real git with a controlled environment, while
 * RecordingGit writes a shell script that logs each call and then hands over to the real git. The
 * log is parsed again on each request, so callers see the calls made up to that moment.
 * Asynchronous work is spawned and finished through the fixture, which passes errors back to the
 * caller.
 */
#include "GitFixture.h"

#include "support/ProgramRun.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace sorvane::workspace::test {

namespace {

// Treats the separator as a terminator: with a comma, "a,,b," gives a, an empty piece and b, with
// no extra piece at the end. The log needs this, since each field there ends with its separator.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (auto at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

void isolateGitConfiguration() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, so the folder serving as HOME lasts until the process exits rather than until
        // this lambda returns.
        static sorvane::test::TempDir home("git-home");
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        ::setenv("NO_PROXY", "127.0.0.1,127.0.0.11,localhost", 1);
        ::setenv("no_proxy", "127.0.0.1,127.0.0.11,localhost", 1);
        ::unsetenv("EMAIL");
        ::unsetenv("XDG_CONFIG_HOME");
    });
}

std::string fixtureGit(const std::filesystem::path& dir, const std::vector<std::string>& arguments) {
    isolateGitConfiguration();
    // Global and system configuration are switched off, so commits need the identity passed here.
    std::vector<std::string> argv{"/usr/bin/git", "-C", dir.string(), "-c", "user.name=Fixture",
                                  "-c", "user.email=fixture@example.com"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An inherited GIT_DIR would override the folder given with -C, and the author and committer
    // variables would override the identity above. LC_ALL is removed so that the entry added next
    // is the only one.
    auto environment = sorvane::test::environmentWithout(
        {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY", "GIT_CONFIG_PARAMETERS",
         "GIT_CONFIG_COUNT", "GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL",
         "LC_ALL"});
    environment.push_back("LC_ALL=C");
    auto run = sorvane::test::runProgram(argv, environment);
    // Reports a failing command without stopping the test; the caller still gets whatever was
    // printed.
    EXPECT_EQ(run.status, 0) << "git " << testing::PrintToString(arguments) << ": " << run.err;
    return run.out;
}

RecordingGit::RecordingGit(const std::filesystem::path& folder)
    : script_(folder / "recording-git"), log_(folder / "git-calls.log") {
    write();
}

// The code runs after the call is logged and before the real git. If it exits, git is never
// reached, yet the call is still recorded.
void RecordingGit::setIntercept(const std::string& shellCode) {
    intercept_ = shellCode;
    write();
}

// Each field ends with \037 and each record with \036. A status call with neither variable set
// logs the folder, N, N and status. The A and L prefixes tell a variable set to nothing from an
// unset one.
void RecordingGit::write() {
    std::ofstream out(script_, std::ios::trunc);
    out << "#!/bin/sh\n"
        << "{\n"
        << "  printf '%s\\037' \"$(pwd -P)\"\n"
        << "  if [ -n \"${GIT_ASKPASS+x}\" ]; then printf 'A%s\\037' \"$GIT_ASKPASS\"; else printf 'N\\037'; fi\n"
        << "  if [ -n \"${GIT_OPTIONAL_LOCKS+x}\" ]; then printf 'L%s\\037' \"$GIT_OPTIONAL_LOCKS\"; else printf 'N\\037'; fi\n"
        << "  for a in \"$@\"; do printf '%s\\037' \"$a\"; done\n"
        << "  printf '\\036'\n"
        << "} >> '" << log_.string() << "'\n"
        << intercept_ << "\n"
        << "exec /usr/bin/git \"$@\"\n";
    // Closed before use so the text is on disk; Linux also refuses to execute a file that is still
    // open for writing.
    out.close();
    ::chmod(script_.c_str(), 0755);
}

std::vector<RecordedCall> RecordingGit::calls() const {
    std::vector<RecordedCall> calls;
    for (const auto& record : split(sorvane::test::readFile(log_), '\036')) {
        auto fields = split(record, '\037');
        // The folder and the two variable fields are the minimum; a call without arguments has
        // exactly these three.
        if (fields.size() < 3) continue;
        RecordedCall call;
        call.workingDirectory = fields[0];
        if (fields[1].starts_with('A')) call.askpass = fields[1].substr(1);
        if (fields[2].starts_with('L')) call.optionalLocks = fields[2].substr(1);
        call.arguments.assign(fields.begin() + 3, fields.end());
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<std::vector<std::string>> RecordingGit::argumentLists() const {
    std::vector<std::vector<std::string>> lists;
    for (auto& call : calls()) lists.push_back(std::move(call.arguments));
    return lists;
}

void RecordingGit::clear() {
    // The script stays in place, and its next call creates the log again.
    std::filesystem::remove(log_);
}

asio::awaitable<std::optional<SyncCredential>> FixedCredentialProvider::credentials(std::string remoteURL) {
    ++asked_;
    remotes_.push_back(std::move(remoteURL));
    co_return credential_;
}

GitFixture::GitFixture() {
    isolateGitConfiguration();
    std::filesystem::create_directory(askpassBase());
    ::chmod(askpassBase().c_str(), 0700);
}

void GitFixture::makeRemoteAndClones() {
    fixtureGit(dir_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    fixtureGit(dir_.path(), {"clone", "-q", remoteURL(), "work"});
    commitFile(work(), "README.md", "# Library\n");
    fixtureGit(work(), {"push", "-q", "origin", "HEAD:main"});
    // Cloned after the push, so this clone starts with the first commit while both clones share
    // the remote.
    fixtureGit(dir_.path(), {"clone", "-q", remoteURL(), "other"});
}

SyncRepository GitFixture::repository(const std::filesystem::path& root, std::optional<GitIdentity> identity) {
    SyncRepository repository;
    repository.root = root;
    repository.timeout = 60;
    repository.identity = std::move(identity);
    repository.process = gitProcess();
    repository.askpassBase = askpassBase();
    return repository;
}

GitProcess GitFixture::gitProcess() {
    GitProcess process;
    process.executable = git_.path();
    // A borrowed pointer: the returned process must not be used after the fixture is gone.
    process.clock = &main_.clock();
    return process;
}

void GitFixture::commitFile(const std::filesystem::path& clone, const std::string& file, const std::string& contents) {
    auto target = clone / file;
    std::filesystem::create_directories(target.parent_path());
    // The temporary stream closes at the end of this statement, so git add sees the full contents.
    // Writing what is already committed leaves nothing to commit and fails the git call.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << contents;
    fixtureGit(clone, {"add", "--", file});
    fixtureGit(clone, {"commit", "-q", "-m", "Change " + file});
}

std::vector<std::string> GitFixture::askpassLeftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(askpassBase())) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::shared_ptr<Spawned<Nothing>> GitFixture::spawn(asio::awaitable<void> task) {
    // The lambda captures nothing and takes the task as a parameter, which lives in the coroutine
    // frame. A capture would dangle, as the lambda is gone once spawn returns.
    auto wrapped = [](asio::awaitable<void> inner) -> asio::awaitable<Nothing> {
        co_await std::move(inner);
        co_return Nothing{};
    };
    return spawn<Nothing>(wrapped(std::move(task)));
}

void GitFixture::await(asio::awaitable<void> task) {
    auto state = spawn(std::move(task));
    finish(*state);
    // An exception from the task is rethrown here, so a test can catch it as if from a plain call.
    if (state->error) std::rethrow_exception(state->error);
}

}  // namespace sorvane::workspace::test
