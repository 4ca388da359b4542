/*
 * Supplies the sync service tests with a recording event sink, a service on the test's own loop,
 * git calls and checked access to outcomes. The service hands its events to the sink, which stores
 * them, runs the test's hook and may then hold the run at a gate until the test opens it. Tests
 * compare events as the text that describe() gives, and holdAt is matched against the same text.
 */
#include "SyncServiceFixture.h"

#include <fstream>

namespace sorvane::workspace::test {

namespace {

// 1767323045 is 2026-01-02T03:04:05Z, the time that snapshot messages show in the tests.
std::chrono::system_clock::time_point secondOfJanuary2026() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1767323045));
}

}  // namespace

// The visitor needs an overload for each kind of event, or std::visit does not compile. A detail
// is added in brackets, as in "finish snapshot (1 paths)".
std::string describe(const SyncEvent& event) {
    struct Describe {
        std::string operator()(const sync_event::OperationStarted&) const { return "operationStarted"; }
        std::string operator()(const sync_event::PhaseStarted& e) const { return "start " + std::string(rawValue(e.phase)); }
        std::string operator()(const sync_event::PhaseFinished& e) const {
            return "finish " + std::string(rawValue(e.phase)) + (e.detail ? " (" + *e.detail + ")" : "");
        }
        std::string operator()(const sync_event::Paused& e) const {
            return "paused " + std::string(rawValue(e.pause.reason));
        }
        std::string operator()(const sync_event::Completed&) const { return "completed"; }
        std::string operator()(const sync_event::Failed& e) const { return "failed " + e.error.message(); }
        std::string operator()(const sync_event::Cancelled&) const { return "cancelled"; }
    };
    return std::visit(Describe{}, event);
}

asio::awaitable<void> Gate::pass() {
    reached_ = true;
    co_await detail::RunCompletion::wait(opened_);
}

// pass() discards the outcome given here; it merely ends the wait and does not become the run's
// result.
void Gate::open() { opened_->finish(sync_outcome::RefusedNotEnabled{}); }

// The event is stored before the hold, so lines() already ends with it while the run waits. holdAt
// is cleared first, so a later event with the same text passes.
asio::awaitable<void> RecordingSink::receive(SyncEvent event) {
    events.push_back(event);
    if (onEvent) onEvent(events.back());
    if (!holdAt.empty() && describe(event) == holdAt) {
        holdAt.clear();
        co_await gate.pass();
    }
}

std::vector<std::string> RecordingSink::lines() const {
    std::vector<std::string> lines;
    for (const auto& event : events) lines.push_back(describe(event));
    return lines;
}

// Whole lines are compared: "finish push" does not count a finish push that has a detail.
int RecordingSink::count(const std::string& line) const {
    int n = 0;
    for (const auto& event : events) n += describe(event) == line;
    return n;
}

SyncServiceFixture::SyncServiceFixture() = default;

SyncServiceConfiguration SyncServiceFixture::configuration(const std::filesystem::path& root) const {
    SyncServiceConfiguration configuration;
    configuration.workingDirectory = root;
    configuration.remoteURL = remoteURL();
    configuration.isEnabled = true;
    configuration.identity = GitIdentity{"Sync Bot", "sync@example.com"};
    configuration.operationTimeout = 60;
    return configuration;
}

void SyncServiceFixture::makeService(SyncServiceConfiguration configuration) {
    // Reads the folder before the configuration is moved into the service below.
    auto tools = repository(configuration.workingDirectory);
    tools.wallClock = secondOfJanuary2026;
    service_ = std::make_unique<WorkspaceSyncService>(std::move(configuration), sink_, std::move(tools),
                                                      asio::any_io_executor(main_.executor()));
}

sorvane::test::ProgramRun SyncServiceFixture::gitMayFail(const std::filesystem::path& dir,
                                                         const std::vector<std::string>& arguments,
                                                         const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> argv{"/usr/bin/git", "-C", dir.string(), "-c", "user.name=Fixture",
                                  "-c", "user.email=fixture@example.com"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An inherited GIT_DIR or GIT_WORK_TREE would override the folder given with -C. LC_ALL=C
    // keeps git's messages untranslated.
    auto environment = sorvane::test::environmentWithout({"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "LC_ALL"});
    environment.push_back("LC_ALL=C");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return sorvane::test::runProgram(argv, environment);
}

void SyncServiceFixture::write(const std::filesystem::path& file, const std::string& contents) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}

const SyncSummary& summaryOf(const SyncOutcome& outcome) {
    // Returned by reference after a mismatch, so it must be static. The failure is not fatal and
    // the test goes on with these empty values.
    static const SyncSummary none;
    if (auto* completed = std::get_if<sync_outcome::Completed>(&outcome)) return completed->summary;
    ADD_FAILURE() << "the run did not complete";
    return none;
}

const SyncPause& pauseOf(const SyncOutcome& outcome) {
    static const SyncPause none;
    if (auto* paused = std::get_if<sync_outcome::Paused>(&outcome)) return paused->pause;
    ADD_FAILURE() << "the run did not pause";
    return none;
}

const SyncError& errorOf(const SyncOutcome& outcome) {
    static const SyncError none = SyncError::gitFailure("<none>", 0, "the run did not fail");
    if (auto* failed = std::get_if<sync_outcome::Failed>(&outcome)) return failed->error;
    ADD_FAILURE() << "the run did not fail";
    return none;
}

bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The program name stands in brackets and may itself contain ')', so the last one is sought.
    // In "4242 (git) S 1" it is at 9 and the state at 11. A zombie, state Z, counts as dead.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace sorvane::workspace::test
