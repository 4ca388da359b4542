/*
 * Builds the application's workspace state for each test and drives it through its public calls,
 * pumping the main context wherever a result arrives later. The fixture points the home and XDG
 * variables into a temporary directory before the state is made, and puts them back once the state
 * and its services are gone. One environment flag splits the tests between two runs: three skip
 * themselves when it is set, and the fourth runs only with it. The secret tests compare the
 * state's answers with an independent view, either the command-line tool or a second credential
 * store.
 */
#include "workspace/state/ApplicationWorkspaceState.h"

#include "platform/concurrency/BootTimeClock.h"
#include "workspace/library/KeychainCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"

#include "support/MainContextPump.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

// The program's state over the real desktop services. Under the keyring
// wrapper (a private session bus with a fresh, unlocked GNOME Keyring) the
// secrets are checked with libsecret's own command-line tool; a second run
// of the same program without any session bus checks that the state copes.

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

// Only the exact value "1" selects the run without a bus; an unset flag or other text means the
// keyring run.
bool withoutSessionBus()
{
    const char* flag = std::getenv("SORVANE_TEST_NO_SESSION_BUS");
    return flag && std::string(flag) == "1";
}

sorvane::test::ProgramRun secretTool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), SECRET_TOOL_PROGRAM);
    return sorvane::test::runProgram(arguments, sorvane::test::environmentWithout({}));
}

// Judges by the exit status alone: zero means found and any other status counts as absent. The
// secret's text is not compared here.
bool inKeyring(const CredentialKey& key)
{
    return secretTool({"lookup", "service", key.service, "account", key.account}).status == 0;
}

// Every file the state's services write lands in a private home.
class ApplicationStateTest : public testing::Test {
protected:
    ApplicationStateTest()
    {
        for (const auto& [name, below] : std::vector<std::pair<std::string, std::string>>{
                 {"HOME", ""}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"}}) {
            const char* previous = std::getenv(name.c_str());
            // An unset variable is kept as nullopt, apart from one set to the empty string, so
            // that the destructor can unset it again.
            saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
            // For HOME the appended part is empty, so its value is the temporary directory itself,
            // while XDG_CONFIG_HOME becomes the config folder below it.
            const fs::path value = home_.path() / below;
            fs::create_directories(value);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ApplicationStateTest() override
    {
        // The state goes before the model services, and the pump then runs callbacks still queued
        // on the main context while the loop and the directory exist. The variables come back
        // last, so this shutdown still runs against the temporary home.
        made.state.reset();
        made.modelServices.reset();
        sorvane::test::pumpFor(nullptr, std::chrono::milliseconds(20));
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    sorvane::test::TempDir home_{"application-state"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    // Declared before made, so the loop outlives the state built on it: members are destroyed in
    // reverse order.
    concurrency::GLibMainLoop main;
    ApplicationWorkspaceState made;
};

TEST_F(ApplicationStateTest, BuildsTheStateWithTheProgramsServices)
{
    if (withoutSessionBus()) GTEST_SKIP() << "needs the keyring";
    const fs::path models = home_.path() / "acceptance-models";
    made = createApplicationWorkspaceState(main, {.modelAcceptance = ModelAcceptance{models, "http://127.0.0.1:9/m"}});
    auto& state = *made.state;
    EXPECT_EQ(state.route.get(), WorkspaceRoute::welcome);
    EXPECT_TRUE(state.usingSample.get());
    EXPECT_FALSE(state.hasRunningTask());
    EXPECT_TRUE(dynamic_cast<concurrency::BootTimeClock*>(state.dependencies().continuousClock.get()));
    EXPECT_FALSE(state.dependencies().folderPicker);
    EXPECT_FALSE(state.dependencies().pasteboard);
    EXPECT_TRUE(state.cloneExecutor);
    EXPECT_TRUE(state.projectStarService);
    EXPECT_EQ(state.modelStore->root(), models);
    // An empty list would let the loop below pass without checking a single descriptor.
    ASSERT_FALSE(state.modelStore->descriptors().empty());
    for (const auto& descriptor : state.modelStore->descriptors()) {
        EXPECT_EQ(descriptor.downloadBaseURL, "http://127.0.0.1:9/m") << descriptor.repository;
    }
    EXPECT_EQ(applicationModelDescriptors(std::nullopt).front().downloadBaseURL, std::nullopt);

    // Settings go to the application's defaults domain (the one test that
    // opens it: the process keeps the first path it resolved).
    state.setSortByDate(true);
    EXPECT_TRUE(fs::exists(home_.path() / "config" / "sorvane" / "sorvane.json"));
    // Without a bridge the models step does nothing.
    made.activateReadyModels();
    EXPECT_FALSE(state.refreshCaptionBinding);
}

TEST_F(ApplicationStateTest, TheOpenDocumentFollowsItsFileOnDisk)
{
    if (withoutSessionBus()) GTEST_SKIP() << "runs beside the keyring";
    const fs::path library = home_.path() / "library";
    fs::create_directories(library);
    { std::ofstream(library / "a.md") << "# Old text\n"; }
    made = createApplicationWorkspaceState(main, {.defaults = platform::makeInMemoryDefaults()});
    auto& state = *made.state;
    state.openFolderAsLibrary(library);
    // A tree alone does not prove the folder has loaded, because the state starts on the sample
    // library; usingSample must have turned false as well.
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return state.libraryTree.get() && !state.usingSample.get(); },
                                         std::chrono::seconds(30)));
    state.selectLibraryFile(state.libraryTree.get()->filesByID.at("a.md"), false);
    // Pumps until the open document contains the text, for at most 30 seconds. A document that is
    // not open yet counts as not showing it, so this can be called before the first load has
    // finished.
    const auto shows = [&](const std::string& text) {
        return sorvane::test::pumpUntil(nullptr, [&] {
            const auto& open = state.openDocument.get();
            return open && open->markdown.find(text) != std::string::npos;
        }, std::chrono::seconds(30));
    };
    ASSERT_TRUE(shows("Old text"));
    { std::ofstream(library / "a.md", std::ios::trunc) << "# New text\n"; }
    // The temporary stream closes at the end of its statement, so the new text is on disk before
    // this wait begins. Nothing here asks for a reload; the change on disk has to trigger it.
    EXPECT_TRUE(shows("New text"));

    // These tasks would otherwise go on as long as the library is open. Cancelling only requests
    // the stop, so the pump below gives them turns to finish before the fixture destroys the
    // state.
    state.tearDownIndexes();
    state.summaryEventTask.cancel();
    state.syncStatusTask.cancel();
    EXPECT_TRUE(sorvane::test::pumpUntil(nullptr, [&] {
        return !state.hasRunningTask() && !state.indexProgressTask.isRunning() && !state.syncStatusTask.isRunning();
    }, std::chrono::seconds(30)));
}

TEST_F(ApplicationStateTest, SecretsLiveInTheDesktopKeyring)
{
    if (withoutSessionBus()) GTEST_SKIP() << "needs the keyring";
    made = createApplicationWorkspaceState(main, {.defaults = platform::makeInMemoryDefaults()});
    auto& state = *made.state;
    const auto sync = syncTokenCredential();
    const auto summary = summaryAPIKeyCredential();
    const auto stars = starsTokenCredential();

    // The outer spaces and the newline are trimmed before saving, while the inner space and the
    // non-ASCII text must survive byte for byte. An answer of nullopt means the save succeeded.
    EXPECT_EQ(state.saveSyncToken("  ghp_sync 令牌\n"), std::nullopt);
    const auto looked = secretTool({"lookup", "service", sync.service, "account", sync.account});
    EXPECT_EQ(looked.status, 0) << looked.err;
    EXPECT_EQ(looked.out, "ghp_sync 令牌");
    EXPECT_TRUE(state.hasSyncToken());

    EXPECT_EQ(state.saveSummaryAPIKey("sk-summary"), std::nullopt);
    EXPECT_TRUE(inKeyring(summary));
    EXPECT_EQ(state.deleteSummaryAPIKey(), std::nullopt);
    EXPECT_FALSE(inKeyring(summary));
    EXPECT_FALSE(state.hasSummaryAPIKey());

    // The key was deleted above, so it is saved again: the mode change must find all three secrets
    // to report three removals.
    EXPECT_EQ(state.saveSummaryAPIKey("sk-summary"), std::nullopt);
    EXPECT_EQ(state.saveStarsToken("ghp_stars"), std::nullopt);
    const auto report = state.setSummaryCredentialMode(SettingsStore::CredentialMode::session);
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(report.removed.size(), 3u);
    for (const auto& key : {summary, sync, stars}) EXPECT_FALSE(inKeyring(key)) << key.service;
    // The removed secrets are not carried over into session memory; each has to be entered again.
    EXPECT_FALSE(state.hasSyncToken());

    // Session secrets stay in memory only.
    EXPECT_EQ(state.saveSyncToken("in memory"), std::nullopt);
    EXPECT_TRUE(state.hasSyncToken());
    EXPECT_FALSE(inKeyring(sync));
}

TEST_F(ApplicationStateTest, WithoutASessionBusASaveAnswersTheStoresErrorAndTheStateGoesOn)
{
    if (!withoutSessionBus()) GTEST_SKIP() << "runs without a session bus";
    made = createApplicationWorkspaceState(main, {.defaults = platform::makeInMemoryDefaults()});
    auto& state = *made.state;
    const auto sync = syncTokenCredential();
    KeychainCredentialStore direct;
    // Saving the same secret straight through a store gives the error text that the state is
    // expected to pass on unchanged.
    const auto expected = direct.save("s3cr3t-no-bus", sync.service, sync.account);
    ASSERT_FALSE(expected.ok());

    const auto answer = state.saveSyncToken("s3cr3t-no-bus");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, expected.error().description());
    EXPECT_FALSE(state.hasSyncToken());
    EXPECT_TRUE(state.deleteSummaryAPIKey().has_value());

    // No file took the secret's place.
    for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("s3cr3t-no-bus"), std::string::npos) << entry.path();
    }
    // The rest of the state works on.
    state.saveSyncSettings("https://example.org/r.git", "A", "a@example.org");
    EXPECT_EQ(state.settings.defaults()->stringValue("Workspace.sync.remoteURL"), "https://example.org/r.git");
    state.navigate(WorkspaceRoute::guide);
    EXPECT_EQ(state.route.get(), WorkspaceRoute::guide);
    const auto report = state.setSummaryCredentialMode(SettingsStore::CredentialMode::session);
    // All three removals fail here, yet the mode still changes: the next save succeeds without a
    // bus because it goes to memory.
    EXPECT_EQ(report.failed.size(), 3u);
    EXPECT_EQ(state.saveSyncToken("in memory"), std::nullopt);
    EXPECT_TRUE(state.hasSyncToken());
}

}  // namespace
}  // namespace sorvane::workspace
