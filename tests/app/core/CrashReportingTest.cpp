/*
 * Checks that the crash reporting switch decides when reporting starts and closes, first against
 * an in-memory client and then against the real signal handlers. Stored defaults and application
 * info go into startCrashReporting or setCrashReportingEnabled, and the tests read the result from
 * the client they passed in. The real reporter is one object shared by the whole process, so its
 * fixture closes it after each test. Actual crashes happen in forked children, and the parent then
 * reads the reports they left in a temporary state folder.
 */
#include "app/core/CrashReportingSwitch.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

// Records starts and closes without touching any signal handler. It tracks running like a real
// client, so code that asks isRunning() before starting gets a truthful answer.
class FakeCrashClient final : public CrashReportClient {
public:
    bool isRunning() const override { return running; }
    bool start(const CrashReporterOptions& options) override {
        started.push_back(options);
        running = true;
        return true;
    }
    void close() override {
        // Counts calls rather than transitions, so a close while nothing runs would show up as
        // well.
        ++closed;
        running = false;
    }

    bool running = false;
    std::vector<CrashReporterOptions> started;
    int closed = 0;
};

ApplicationInfo infoWithEndpoint(std::optional<std::string> endpoint) {
    return ApplicationInfo{.shortVersionString = "1.2.3", .crashReportEndpoint = std::move(endpoint)};
}

// The name becomes part of the test's name, so it must be unique in its suite and hold just
// letters, digits and underscores.
struct SwitchCase {
    const char* name;
    std::optional<nlohmann::json> stored;
    bool on;
};

class CrashSwitchValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CrashSwitchValueTest, absentOrNotANumberCountsAsOn) {
    auto defaults = platform::makeInMemoryDefaults();
    // A nullopt leaves the key unwritten, because an absent key is a case of its own and differs
    // from a stored value of the wrong type.
    if (GetParam().stored) defaults->set(kSendAnonymousCrashReportsKey, *GetParam().stored);
    EXPECT_EQ(isCrashReportingEnabled(*defaults), GetParam().on);
}

// Booleans and numbers decide by value, so 0 and 0.0 switch reporting off. The string "no" still
// counts as on, because its text is not interpreted.
INSTANTIATE_TEST_SUITE_P(Values, CrashSwitchValueTest,
                         ::testing::Values(SwitchCase{"absent", std::nullopt, true},
                                           SwitchCase{"storedTrue", true, true},
                                           SwitchCase{"storedFalse", false, false},
                                           SwitchCase{"zero", 0, false},
                                           SwitchCase{"one", 1, true},
                                           SwitchCase{"zeroPointZero", 0.0, false},
                                           SwitchCase{"string", "no", true},
                                           SwitchCase{"array", nlohmann::json::array(), true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StartCase {
    const char* name;
    std::optional<bool> stored;
    std::optional<std::string> endpoint;
    bool starts;
};

class CrashStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(CrashStartTest, startsOnlyWhenOnAndConfigured) {
    auto defaults = platform::makeInMemoryDefaults();
    if (GetParam().stored) defaults->setBool(kSendAnonymousCrashReportsKey, *GetParam().stored);
    FakeCrashClient client;
    startCrashReporting(infoWithEndpoint(GetParam().endpoint), *defaults, client);
    // This has to be fatal: the checks below index started[0], which does not exist if no start
    // took place.
    ASSERT_EQ(client.started.size(), GetParam().starts ? 1u : 0u);
    if (GetParam().starts) {
        // Passed as read, not trimmed.
        EXPECT_EQ(client.started[0].endpoint, *GetParam().endpoint);
        // Neither the case nor infoWithEndpoint sets an environment, while the release is the
        // info's short version string.
        EXPECT_EQ(client.started[0].environment, "production");
        EXPECT_EQ(client.started[0].release, "1.2.3");
    }
}

// Both conditions are needed. A fresh installation starts because an absent switch counts as on,
// while an endpoint of nothing but whitespace counts as not configured even with the switch on.
INSTANTIATE_TEST_SUITE_P(Cases, CrashStartTest,
                         ::testing::Values(StartCase{"freshInstallation", std::nullopt, "https://crash.example", true},
                                           StartCase{"untrimmedEndpoint", true, " https://crash.example\n", true},
                                           StartCase{"switchedOff", false, "https://crash.example", false},
                                           StartCase{"noEndpoint", std::nullopt, std::nullopt, false},
                                           StartCase{"blankEndpoint", true, " \t\n ", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The steps build on one client and one set of defaults: the number of starts goes 0, 1, 1, 2 and
// there is one close in between.
TEST(CrashSwitchTest, flippingStartsAndClosesWithoutRestart) {
    auto defaults = platform::makeInMemoryDefaults();
    defaults->setBool(kSendAnonymousCrashReportsKey, false);
    const auto info = infoWithEndpoint("https://crash.example");
    FakeCrashClient client;

    startCrashReporting(info, *defaults, client);
    EXPECT_FALSE(client.running);

    // One call must both store the switch and act on the client, so the two effects are checked
    // separately.
    setCrashReportingEnabled(true, info, *defaults, client);
    EXPECT_TRUE(client.running);
    EXPECT_EQ(defaults->boolValue(kSendAnonymousCrashReportsKey), true);

    // Never started twice.
    setCrashReportingEnabled(true, info, *defaults, client);
    startCrashReporting(info, *defaults, client);
    EXPECT_EQ(client.started.size(), 1u);

    setCrashReportingEnabled(false, info, *defaults, client);
    EXPECT_FALSE(client.running);
    EXPECT_EQ(client.closed, 1);
    EXPECT_EQ(defaults->boolValue(kSendAnonymousCrashReportsKey), false);

    // A close does not bar a later start in the same process, so the count rises from 1 to 2.
    setCrashReportingEnabled(true, info, *defaults, client);
    EXPECT_EQ(client.started.size(), 2u);
    EXPECT_TRUE(client.running);
}

// ---- The real reporter ------------------------------------------------------

constexpr const char* kSecretVariable = "SORVANE_TEST_SECRET";
// Distinctive enough that finding it in a report can only mean the environment was written out.
constexpr const char* kSecretValue = "hunter2-environment-secret";
constexpr const char* kDocumentText = "private document text 4711";

// A null new action makes sigaction a plain query, so reading the handler does not disturb it.
struct sigaction currentAction(int signal) {
    struct sigaction action{};
    ::sigaction(signal, nullptr, &action);
    return action;
}

// Compares the handler address alone, not the mask or flags. On Linux sa_handler shares its
// storage with sa_sigaction, so default dispositions compare correctly too.
bool sameAction(const struct sigaction& a, const struct sigaction& b) {
    return a.sa_sigaction == b.sa_sigaction;
}

class CrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (state_ / "state").c_str(), 1);
        ::setenv(kSecretVariable, kSecretValue, 1);
    }
    // Handlers belong to the process, so a reporter left running would change what the next test
    // finds installed.
    void TearDown() override { signalCrashReporter().close(); }

    std::filesystem::path reportFolder() const { return state_ / "state/sorvane/crashes"; }

    std::vector<std::filesystem::path> reports() const {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        // With the error_code overload a folder that does not exist yields no entries instead of
        // throwing, which is what a test that expects no reports needs.
        for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), error)) found.push_back(entry.path());
        return found;
    }

    // Runs `crash` in a child after the launch-time start; true when the
    // child died of it rather than exiting normally.
    bool crashInChild(bool switchOn, void (*crash)()) {
        // The handlers are installed after the fork, so the parent's own stay as they were. A
        // plain function pointer is taken, hence the lambdas passed in cannot capture.
        const pid_t child = ::fork();
        if (child == 0) {
            // The sanitizer's own report of the crash is not of interest here.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            auto defaults = platform::makeInMemoryDefaults();
            defaults->setBool(kSendAnonymousCrashReportsKey, switchOn);
            defaults->setString("Sorvane.lastDocument", kDocumentText);
            startCrashReporting(infoWithEndpoint("https://crash.example"), *defaults, signalCrashReporter());
            // If this returns, the child leaves with 0 and the caller gets false. Leaving through
            // _exit skips destructors, so the child does not delete the folder the parent reads
            // next.
            crash();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A sanitizer may turn the signal into an ordinary exit with a nonzero code, so that
        // counts as a crash too.
        return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    }

    test::TempDir state_;
};

struct SignalCase {
    const char* name;
    int signal;
};

class CrashReporterSignalTest : public CrashReporterTest, public ::testing::WithParamInterface<SignalCase> {};

// Hands the signal number to the captureless lambda. It must be set before the fork, since the
// child works on its copy of memory.
int raisedSignal = 0;

TEST_P(CrashReporterSignalTest, crashLeavesOneReportWithoutPersonalData) {
    raisedSignal = GetParam().signal;
    ASSERT_TRUE(crashInChild(true, [] { ::raise(raisedSignal); }));
    const auto found = reports();
    ASSERT_EQ(found.size(), 1u);
    const std::string report = test::readFile(found[0]);
    EXPECT_NE(report.find(std::string("signal: ") + GetParam().name + " (" + std::to_string(GetParam().signal) + ")\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("version: 1.2.3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\ntime: 20"), std::string::npos) << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos) << report;
    // The heading is 11 characters long, so a size more than 12 past its start means that at least
    // two characters follow it.
    EXPECT_GT(report.size(), report.find("backtrace:\n") + 12) << "no frames";
    EXPECT_EQ(report.find(kSecretValue), std::string::npos);
    EXPECT_EQ(report.find(kSecretVariable), std::string::npos);
    EXPECT_EQ(report.find(kDocumentText), std::string::npos);
    // Masking with perms::all drops the setuid, setgid and sticky bits, leaving 0600 as the
    // expected mode.
    EXPECT_EQ(std::filesystem::status(found[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReporterSignalTest,
                         ::testing::Values(SignalCase{"SIGSEGV", SIGSEGV}, SignalCase{"SIGABRT", SIGABRT},
                                           SignalCase{"SIGBUS", SIGBUS}, SignalCase{"SIGFPE", SIGFPE},
                                           SignalCase{"SIGILL", SIGILL}),
                         [](const auto& info) { return std::string(info.param.name); });

// std::abort ends the process even when a SIGABRT handler returns, and that path must not produce
// a second report.
TEST_F(CrashReporterTest, abortLeavesOneReport) {
    ASSERT_TRUE(crashInChild(true, [] { std::abort(); }));
    EXPECT_EQ(reports().size(), 1u);
}

TEST_F(CrashReporterTest, switchedOffInstallsNoHandlerAndWritesNothing) {
    // The handler can be inspected in this process, so that half needs no crash. The child below
    // then dies of the default action, leaving no file.
    const auto before = currentAction(SIGSEGV);
    auto defaults = platform::makeInMemoryDefaults();
    defaults->setBool(kSendAnonymousCrashReportsKey, false);
    startCrashReporting(infoWithEndpoint("https://crash.example"), *defaults, signalCrashReporter());
    EXPECT_FALSE(signalCrashReporter().isRunning());
    EXPECT_TRUE(sameAction(currentAction(SIGSEGV), before));

    ASSERT_TRUE(crashInChild(false, [] { ::raise(SIGSEGV); }));
    EXPECT_TRUE(reports().empty());
}

TEST_F(CrashReporterTest, closeRestoresThePreviousHandlers) {
    const auto before = currentAction(SIGBUS);
    auto defaults = platform::makeInMemoryDefaults();
    startCrashReporting(infoWithEndpoint("https://crash.example"), *defaults, signalCrashReporter());
    ASSERT_TRUE(signalCrashReporter().isRunning());
    EXPECT_FALSE(sameAction(currentAction(SIGBUS), before));
    setCrashReportingEnabled(false, infoWithEndpoint("https://crash.example"), *defaults, signalCrashReporter());
    EXPECT_TRUE(sameAction(currentAction(SIGBUS), before));
    // Starting alone creates the folder, without any crash, and closing leaves it in place with
    // mode 0700.
    EXPECT_EQ(std::filesystem::status(reportFolder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace sorvane::app
