// The state driving its real services: the full-text index through library
// presentation, the summary service over HTTP to a loopback server, and the
// stars import service over a transport that answers recorded replies.

#include "WorkspaceStateHarness.h"

#include "platform/concurrency/Clock.h"
#include "support/LoopbackHttpServer.h"
#include "workspace/github/GitHubStarsImportService.h"
#include "workspace/github/StarsHTTPTransport.h"
#include "workspace/github/StarsRequestPolicy.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A library folder opened the way the chooser opens it.
class RealServicesFixture {
public:
    explicit RealServicesFixture(const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, text] : files) writeFile(root / path, text);
    }
    ~RealServicesFixture()
    {
        if (harness.state) harness.state->summaryEventTask.cancel();
    }

    void choose()
    {
        state().chooseLibraryFolder();
        ASSERT_TRUE(harness.folderPicker->pending);
        auto done = std::move(harness.folderPicker->pending);
        done(root);
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().usingSample.get() && state().libraryTree.get(); }));
    }

    // Started with summaries made by the remote service at `endpoint`, then
    // the library chosen.
    void startWithRemoteSummaries(const std::string& endpoint)
    {
        harness.start();
        auto& s = state();
        s.loadStoredSettings();
        s.setSummaryEnabled(true);
        s.setSummaryProvider(SettingsStore::SummaryProviderChoice::remoteOnly);
        s.saveSummaryEndpoint(endpoint, "m1");
        s.setOutboundAuthorized(true);
        ASSERT_EQ(s.saveSummaryAPIKey("sk-loopback"), std::nullopt);
        choose();
    }

    bool indexQuiet()
    {
        auto& s = state();
        return s.searchIndex && !s.searchActivationTask.isRunning() && !s.indexDrainTask.isRunning() &&
               s.pendingIndexOperations.empty() && !s.indexNeedsInitialReconcile && !s.searchTask.isRunning();
    }

    std::vector<std::string> found(const std::string& text)
    {
        auto& s = state();
        s.query.set(text);
        s.runSearch();
        EXPECT_TRUE(harness.pumpUntil([&] { return !s.searchTask.isRunning(); }));
        std::vector<std::string> ids;
        for (const auto& hit : s.searchHits.get()) ids.push_back(hit.id);
        return ids;
    }

    WorkspaceState& state() { return *harness.state; }

    sorvane::test::TempDir dir{"workspace-real-services"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

TEST(WorkspaceStateDriving, ARenamedFileIsFoundInTheRealIndexByItsNewNameOnly)
{
    RealServicesFixture f({{"apple.md", "# Apple\n\norchard blossom\n"}, {"notes.md", "# Notes\n\nplain\n"}});
    f.harness.start();
    f.choose();
    ASSERT_TRUE(f.harness.pumpUntil([&] { return f.indexQuiet(); }));
    using Ids = std::vector<std::string>;
    EXPECT_EQ(f.found("orchard"), Ids{"apple.md"});

    // The library sees the rename on its next scan of the folder; presenting
    // the new snapshot queues the index changes.
    fs::rename(f.root / "apple.md", f.root / "pear.md");
    auto& s = f.state();
    s.library->refresh();
    ASSERT_TRUE(f.harness.pumpUntil([&] {
        return s.libraryTree.get()->filesByID.contains("pear.md") && f.indexQuiet();
    }));
    EXPECT_EQ(f.found("orchard"), Ids{"pear.md"});
    EXPECT_EQ(f.found("pear"), Ids{"pear.md"});
    for (const auto& query : {"apple", "orchard", "blossom"}) {
        const auto ids = f.found(query);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "apple.md"), 0) << query;
    }
}

TEST(WorkspaceStateDriving, SummariesComeFromTheRemoteServiceOverHttp)
{
    sorvane::test::LoopbackHttpServer server;
    std::atomic<int> calls = 0;
    server.route("/v1/chat/completions", [&](const sorvane::test::LoopbackHttpServer::Request& request) {
        ++calls;
        sorvane::test::LoopbackHttpServer::Response response;
        if (request.body.find("second file") != std::string::npos) {
            response.status = 401;
            response.body = R"({"error":{"message":"bad key"}})";
            return response;
        }
        response.headers.push_back({"Content-Type", "application/json"});
        response.body =
            R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"界面设计的原则与取舍。"}}]})";
        return response;
    });

    RealServicesFixture f({{"a.md", "# A\n\nThe first file talks about interface design.\n"},
                           {"b.md", "# B\n\nThe second file is refused.\n"}});
    ASSERT_NO_FATAL_FAILURE(f.startWithRemoteSummaries(server.origin() + "/v1"));
    auto& s = f.state();

    // Presenting the library may have asked for the file already, so this
    // request may find its summary made: it ends as not working either way.
    s.requestDocumentSummary(std::string("a.md"));
    const auto doneWithA = [&] { return s.summaryTexts.get().contains("a.md") && !s.summaryWorking.get().contains("a.md"); };
    ASSERT_TRUE(f.harness.pumpUntil(doneWithA));
    EXPECT_EQ(s.summaryTexts.get().at("a.md"), "界面设计的原则与取舍。");
    // Presenting the library may have asked for the other file as well.
    const auto sentForA = [&] {
        std::vector<sorvane::test::LoopbackHttpServer::Request> found;
        for (const auto& request : server.requests()) {
            if (request.body.find("interface design") != std::string::npos) found.push_back(request);
        }
        return found;
    };
    const auto requests = sentForA();
    ASSERT_EQ(requests.size(), 1u);
    const auto& sent = requests.front();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("authorization"), "Bearer sk-loopback");
    EXPECT_NE(sent.body.find("\"m1\""), std::string::npos);

    // Asked again with its summary current: nothing is sent and it stops
    // showing as working.
    s.requestDocumentSummary(std::string("a.md"));
    EXPECT_TRUE(s.summaryWorking.get().contains("a.md"));
    ASSERT_TRUE(f.harness.pumpUntil(doneWithA));
    EXPECT_EQ(sentForA().size(), 1u);

    // A refusal shows as the file's failure; nothing is summarised for it.
    s.requestDocumentSummary(std::string("b.md"));
    ASSERT_TRUE(f.harness.pumpUntil([&] { return s.summaryFailureTexts.get().contains("b.md"); }));
    EXPECT_FALSE(s.summaryTexts.get().contains("b.md"));
    EXPECT_FALSE(s.summaryWorking.get().contains("b.md"));
    EXPECT_FALSE(s.summaryFailureTexts.get().at("b.md").empty());

    // Without the user's consent no content leaves the machine.
    const int before = calls.load();
    s.setOutboundAuthorized(false);
    s.requestDocumentSummary(std::string("b.md"));
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.summaryWorking.get().contains("b.md"); }));
    EXPECT_EQ(calls.load(), before);
}

TEST(WorkspaceStateDriving, AStateLetGoWhileASummaryIsFetchedLeavesItsServiceToFinish)
{
    // The window closes while the remote service is still answering.
    sorvane::test::LoopbackHttpServer server;
    server.route("/v1/chat/completions", [](const sorvane::test::LoopbackHttpServer::Request&) {
        sorvane::test::LoopbackHttpServer::Response response;
        response.headers.push_back({"Content-Type", "application/json"});
        response.body =
            R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"概述。"}}]})";
        response.holdAfter = 0;
        return response;
    });

    RealServicesFixture f(std::map<std::string, std::string>{{"a.md", "# A\n\nA file to summarise.\n"}});
    ASSERT_NO_FATAL_FAILURE(f.startWithRemoteSummaries(server.origin() + "/v1"));
    auto& s = f.state();
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !server.requests().empty() && f.indexQuiet(); }));
    s.tearDownIndexes();
    ASSERT_TRUE(f.harness.pumpUntil([&] {
        return s.searchIndexCloseTasks.empty() && s.semanticCloseTasks.empty() && !s.discoveryTask.isRunning();
    }));

    const std::weak_ptr<SummaryService> service = s.summaries;
    f.harness.state.reset();
    server.release();
    EXPECT_TRUE(f.harness.pumpUntil([&] { return service.expired(); }));
}

// Summaries switched on for a library of hundreds of notes while the window
// is busy: the service finishes every note before the window reads one event,
// so far more events wait than the stream keeps. The window still ends up
// with what the service did: every imported summary shown, every failure
// told, and no note left marked as working.
TEST(WorkspaceStateDriving, SummaryEventsLostWhileTheWindowIsBusyLeaveNoWrongMarks)
{
    enum class Outcome { completed, failed, unavailable };
    std::map<std::string, std::string> files;
    std::map<std::string, Outcome> outcomes;
    for (int i = 0; i < 360; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "n%03d.md", i);
        const Outcome outcome = i % 9 == 4 ? Outcome::failed : i % 9 == 7 ? Outcome::unavailable : Outcome::completed;
        outcomes[name] = outcome;
        // A note without a summary of its own has no provider to make one; a
        // failed one is gone from the folder once the library has seen it.
        files[name] = outcome == Outcome::completed ? "---\nsummary: 概述 " + std::string(name) + "\n---\n# Note\n"
                                                    : "# Note\n\nNo summary here.\n";
    }
    RealServicesFixture f(files);
    f.harness.start();
    auto& s = f.state();
    s.loadStoredSettings();
    s.setSummaryProvider(SettingsStore::SummaryProviderChoice::remoteOnly);
    f.choose();
    for (const auto& [name, outcome] : outcomes) {
        if (outcome == Outcome::failed) fs::remove(f.root / name);
    }
    const std::string root = *s.libraryIdentity->rootPath();

    s.setSummaryEnabled(true);
    // The window sees the first notes queued, then falls behind.
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !s.summaryWorking.get().empty(); }));
    // The window takes no event until the service has finished every note.
    const auto progress = [&] {
        asio::io_context aside;
        auto answer = asio::co_spawn(aside, s.summaries->libraryProgress(root), asio::use_future);
        aside.run();
        return answer.get();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    SummaryLibraryProgress done;
    for (;;) {
        done = progress();
        if (done.ready + done.failed == 320 && done.pending == 0 && done.running == 0) break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the service did not finish";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(done.failed, 40);

    const auto settled = [&] {
        return s.summaryWorking.get().empty() && s.summaryTexts.get().size() == 280 &&
               s.summaryFailureTexts.get().size() >= 40;
    };
    EXPECT_TRUE(f.harness.pumpUntil(settled));
    EXPECT_EQ(s.summaryWorking.get(), std::set<std::string>{});
    for (const auto& [name, outcome] : outcomes) {
        const auto text = s.summaryTexts.get().find(name);
        const auto failure = s.summaryFailureTexts.get().find(name);
        switch (outcome) {
        case Outcome::completed:
            EXPECT_TRUE(text != s.summaryTexts.get().end() && text->second == "概述 " + name) << name;
            EXPECT_EQ(failure, s.summaryFailureTexts.get().end()) << name;
            break;
        case Outcome::failed:
            EXPECT_EQ(text, s.summaryTexts.get().end()) << name;
            EXPECT_TRUE(failure != s.summaryFailureTexts.get().end() && !failure->second.empty()) << name;
            break;
        case Outcome::unavailable:
            EXPECT_EQ(text, s.summaryTexts.get().end()) << name;
            break;
        }
    }
    s.summaryEventTask.cancel();
}

// Answers each request from recorded replies by its address; the first
// request of a held run waits on the state's clock until cancelled.
class RecordedStarsTransport final : public StarsHTTPTransport {
public:
    explicit RecordedStarsTransport(concurrency::Clock& clock) : clock_(clock) {}

    asio::awaitable<StarsHTTPResponse> send(StarsHTTPRequest request) override
    {
        requests.push_back(request);
        if (holdNext) {
            holdNext = false;
            co_await concurrency::sleepFor(clock_, std::chrono::hours(1));
        }
        const auto found = replies.find(request.url);
        if (found == replies.end()) co_return StarsHTTPResponse(404, {}, R"({"message":"Not Found"})");
        co_return found->second;
    }

    std::map<std::string, StarsHTTPResponse> replies;
    std::vector<StarsHTTPRequest> requests;
    bool holdNext = false;

private:
    concurrency::Clock& clock_;
};

std::string starItem(long long id, const std::string& owner, const std::string& name)
{
    return R"({"starred_at":"2024-01-01T00:00:00Z","repo":{"id":)" + std::to_string(id) + R"(,"name":")" + name +
           R"(","full_name":")" + owner + "/" + name + R"(","owner":{"login":")" + owner +
           R"("},"html_url":"https://github.com/)" + owner + "/" + name + R"(","description":"About )" + name +
           R"(","homepage":null,"language":"C","updated_at":"2024-01-02T00:00:00Z"}})";
}

TEST(WorkspaceStateDriving, StarsImportThroughTheRealServiceRunsAgainRightAfterACancel)
{
    WorkspaceStateHarness h;
    auto transport = std::make_shared<RecordedStarsTransport>(h.main.clock());
    const std::map<std::string, std::string> json = {{"content-type", "application/json"}};
    transport->replies.emplace("https://api.github.com/users/octo-cat/starred?per_page=100",
                               StarsHTTPResponse(200, json, "[" + starItem(1, "acme", "rocket") + "," +
                                                                  starItem(2, "acme", "sled") + "]"));
    transport->replies.emplace("https://api.github.com/repos/acme/rocket/readme",
                               StarsHTTPResponse(200, {}, "# Rocket\n\nGoes up.\n"));
    h.dependencies.makeStarsImport = [transport](StarsImportConfiguration configuration,
                                                 std::shared_ptr<StarsTokenProvider> token,
                                                 GitHubStarsImportService::Progress progress) {
        auto service = std::make_shared<GitHubStarsImportService>(std::move(configuration), transport, std::move(token),
                                                                  StarsRequestPolicy{}, std::move(progress));
        return WorkspaceStateDependencies::StarsImportRun(
            [service](std::string username) -> asio::awaitable<StarsImportReport> {
                co_return co_await service->run(std::move(username));
            });
    };
    h.start();
    auto& s = *h.state;
    ASSERT_EQ(s.saveStarsToken("ghp_recorded"), std::nullopt);
    sorvane::test::TempDir dir("stars-destination");

    transport->holdNext = true;
    s.startStarsImport("octo-cat", dir.path());
    ASSERT_TRUE(h.pumpUntil([&] { return !transport->requests.empty(); }));
    EXPECT_TRUE(std::holds_alternative<StarsRunState::Running>(s.starsRun.get().value));
    s.cancelStarsImport(false);
    EXPECT_EQ(s.notice.get(), "已取消导入。已完成的文件保留。");

    s.updateStars();
    ASSERT_TRUE(h.pumpUntil([&] { return std::holds_alternative<StarsRunState::Finished>(s.starsRun.get().value); }));
    const auto& summary = std::get<StarsRunState::Finished>(s.starsRun.get().value).summary;
    EXPECT_EQ(summary.imported, 2);
    EXPECT_EQ(summary.failures, 0);
    EXPECT_EQ(summary.readmeMissing, 1);
    EXPECT_FALSE(summary.cancelled);

    // The recorded exchange: the list with the token, then each README.
    ASSERT_GE(transport->requests.size(), 4u);
    const auto& list = transport->requests[1];
    EXPECT_EQ(list.url, "https://api.github.com/users/octo-cat/starred?per_page=100");
    EXPECT_EQ(list.headers.at("Authorization"), "Bearer ghp_recorded");
    EXPECT_EQ(list.headers.at("Accept"), "application/vnd.github.star+json");
    std::vector<std::string> notes;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".md") notes.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(notes.size(), 2u);
    s.summaryEventTask.cancel();
}

}  // namespace
}  // namespace sorvane::workspace
