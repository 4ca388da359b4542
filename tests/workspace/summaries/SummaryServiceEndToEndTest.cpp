/*
 * Checks that the API key reaches the remote service in the authorization header and stays out of
 * request bodies, the cache file, events and standard error, using real files and a loopback
 * server. The fixture writes the notes and routes the chat endpoint, makeService() builds a
 * service and attaches a reader that collects its events, and runUntil() drives the one io_context
 * by hand until a condition holds. The first test runs three services in turn over the same cache
 * folder, resetting and draining each before the next. The second shows that without authorization
 * the server is not even connected to.
 */
#include "FakeChatServer.h"
#include "SummaryServiceFakes.h"
#include "SummaryTestSupport.h"

#include "support/TempDir.h"
#include "workspace/summaries/CurlSummaryTransport.h"
#include "workspace/summaries/FileSystemSummaryDocumentSource.h"
#include "workspace/summaries/SummaryRedirectFence.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace sorvane::workspace {
namespace {

using test::FakeChatServer;

// One constant is saved as the credential, expected behind "Bearer " in the header and handed to
// the 401 reply, so a single search string serves all the checks.
constexpr const char* kKey = "sk-test-SECRET";

// Ends when next() yields an empty optional. Both pointers are taken by value, so the detached
// coroutine keeps the stream and the list alive by itself.
asio::awaitable<void> readAll(std::shared_ptr<SummaryService::EventStream> stream, std::shared_ptr<std::vector<SummaryProgressEvent>> into)
{
    while (auto event = co_await stream->next()) into->push_back(std::move(*event));
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Every text an event carries, joined, to look for the key in.
std::string eventTexts(const SummaryProgressEvent& event)
{
    std::string all = test::describe(event);
    if (const auto* completed = std::get_if<SummaryProgressEvent::Completed>(&event.value)) all += completed->summary.text;
    if (const auto* failed = std::get_if<SummaryProgressEvent::Failed>(&event.value)) all += failed->failure.message;
    return all;
}

// A whole remote run: notes on disk, the libcurl transport, the fake service
// on loopback, the cache in a folder.
class SummaryEndToEndTest : public ::testing::Test {
protected:
    // Runs before each test, so every test starts with unsummarised notes and an empty cache
    // folder. The server must be up by now, because its origin goes into the remote configuration.
    void SetUp() override
    {
        // Called without an object, so it acts on state that can outlast one fixture; clearing it
        // keeps an earlier test from influencing this one.
        SummaryRedirectFence::removeAllHosts();
        (void)credentials->save(kKey, "svc", "acct");
        // The number in the heading makes each text different, so no two notes share their
        // content.
        for (int i = 0; i < 20; ++i) library.write("notes/n" + std::to_string(i) + ".md", "# 笔记 " + std::to_string(i) + "\n正文。");
        server.http().route("/v1/chat/completions", [](const sorvane::test::LoopbackHttpServer::Request& request) {
            return FakeChatServer::chatReply("概述：" + std::to_string(request.body.size()));
        });
        configuration.generation = SummaryGenerationConfig::defaultConfig();
        configuration.generation.providerSelection = SummaryProviderSelection::remoteOnly;
        configuration.remote = RemoteSummaryProviderConfiguration{*SummaryURL::parse(server.origin() + "/v1"), "m1",
                                                                  CredentialKey{"svc", "acct"}, 30, 6000};
        configuration.maxConcurrentGenerations = 2;
    }

    // Can be called repeatedly in one test: the cache folder, credentials and authorization are
    // the fixture's, so a later service finds what an earlier one stored. The stream is opened
    // here, before the caller can request anything, so no event is missed. The configuration
    // callback captures the fixture and reads its current value when called.
    std::unique_ptr<SummaryService> makeService(std::shared_ptr<std::vector<SummaryProgressEvent>> events)
    {
        auto root = library.path();
        // Only the library "lib" has a folder; another id resolves to nothing. The root is copied
        // into the callback, which therefore does not depend on the fixture.
        auto source = std::make_shared<FileSystemSummaryDocumentSource>([root](std::string_view id) -> std::optional<std::filesystem::path> {
            if (id == "lib") return root;
            return std::nullopt;
        });
        SummaryService::Dependencies deps{std::make_shared<SummaryCacheStore>(cacheFolder.path(), context.get_executor()),
                                          source,
                                          authorization,
                                          credentials,
                                          std::make_shared<CurlSummaryTransport>(),
                                          &registry,
                                          [this] { return configuration; },
                                          [] { return SummaryTimestamp{42}; }};
        auto service = std::make_unique<SummaryService>(std::move(deps), context.get_executor());
        asio::co_spawn(context, readAll(service->events(), events), asio::detached);
        return service;
    }

    std::vector<SummaryDocument> notes() const
    {
        std::vector<SummaryDocument> documents;
        for (int i = 0; i < 20; ++i) documents.push_back({"lib", "notes/n" + std::to_string(i) + ".md"});
        return documents;
    }

    /// Runs handlers until `done` holds; the transfers complete from threads of their own.
    template <class Condition>
    void runUntil(Condition done)
    {
        // An io_context that has run out of work stays stopped, and would run no handler in a
        // second runUntil() without this call.
        context.restart();
        while (!done()) {
            // The 30 seconds apply to each single handler, not to the whole wait. A failed ASSERT
            // returns from runUntil() only, so the calling test goes on with its own checks.
            ASSERT_GT(context.run_one_for(std::chrono::seconds(30)), 0u) << "nothing happened";
        }
        // Handlers that became ready along with the condition still run here, so runUntil() with a
        // condition that is already true serves as a plain drain.
        while (context.poll() > 0) {
        }
    }

    // Compares the position of the active alternative in the event's variant, which is what
    // kCompleted, kFailed and kUnavailable hold.
    static std::size_t count(const std::vector<SummaryProgressEvent>& events, std::size_t index)
    {
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [index](const auto& event) { return event.value.index() == index; }));
    }

    sorvane::test::TempDir library;
    sorvane::test::TempDir cacheFolder;
    // Declared before the registry, which takes its executor, and so destroyed after it.
    asio::io_context context;
    FakeChatServer server;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<MutableOutboundAuthorization> authorization = std::make_shared<MutableOutboundAuthorization>(true);
    LocalSummaryRuntimeRegistry registry{context.get_executor()};
    SummaryServiceConfiguration configuration;
};

// These positions must follow the order of the alternatives in the event's variant. Reordering
// them would make count() tally another kind of event without a compile error.
constexpr std::size_t kCompleted = 2;
constexpr std::size_t kFailed = 3;
constexpr std::size_t kUnavailable = 4;

TEST_F(SummaryEndToEndTest, TwentyNotesAreSummarisedOnceAndTheKeyStaysInTheHeader)
{
    // Capturing starts before the first service exists and ends after the third is gone, so the
    // final search covers the log output of all three runs.
    testing::internal::CaptureStderr();
    auto events = std::make_shared<std::vector<SummaryProgressEvent>>();
    {
        auto service = makeService(events);
        auto request = service->requestSummaries(notes());
        asio::co_spawn(context, std::move(request), asio::detached);
        // Failures count towards the 20 as well, so a failed note shows up in the next check
        // instead of leaving the loop to time out.
        runUntil([&] { return count(*events, kCompleted) + count(*events, kFailed) == 20; });
        EXPECT_EQ(count(*events, kCompleted), 20u);
        // Letting go of the service ends the event stream; the drain after it lets the reader and
        // other ready handlers finish before the cache file is read.
        service.reset();
        runUntil([] { return true; });
    }
    ASSERT_EQ(server.http().requests().size(), 20u);
    for (const auto& request : server.http().requests()) {
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
        EXPECT_EQ(request.body.find(kKey), std::string::npos);
    }

    // The cache file holds 20 entries, none with the key.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder.path())) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string cacheText = fileText(files[0]);
    EXPECT_EQ(nlohmann::json::parse(cacheText)["entries"].size(), 20u);
    EXPECT_EQ(cacheText.find(kKey), std::string::npos);

    // A new service over that cache finds every summary there and sends nothing.
    auto silent = std::make_shared<std::vector<SummaryProgressEvent>>();
    {
        auto service = makeService(silent);
        auto request = service->requestSummaries(notes());
        asio::co_spawn(context, std::move(request), asio::detached);
        runUntil([] { return true; });  // cache hits never leave this thread
        auto progress = service->libraryProgress("lib");
        auto counts = std::make_shared<std::optional<SummaryLibraryProgress>>();
        asio::co_spawn(context, test::storeResult(std::move(progress), counts), asio::detached);
        runUntil([&] { return counts->has_value(); });
        // The fields count queued, generating, ready and failed documents, so all 20 are ready.
        EXPECT_EQ(**counts, (SummaryLibraryProgress{0, 0, 20, 0}));
        service.reset();
        runUntil([] { return true; });
    }
    // Cache hits in a library-wide request send no events, so the list stays empty although 20
    // notes were asked for.
    EXPECT_TRUE(silent->empty());
    EXPECT_EQ(server.http().requests().size(), 20u);

    // A failing run: its failure text does not hold the key either.
    server.http().route("/v1/chat/completions", [](const auto&) { return FakeChatServer::status(401, kKey); });
    // New text makes the cached summary of this one note unusable, which is what sends a request
    // into the 401 route.
    library.write("notes/n0.md", "改过的正文");
    auto more = std::make_shared<std::vector<SummaryProgressEvent>>();
    {
        auto service = makeService(more);
        auto request = service->requestSummaries(notes());
        asio::co_spawn(context, std::move(request), asio::detached);
        // Nineteen notes are cache hits and send nothing; the changed one fails.
        runUntil([&] { return count(*more, kFailed) == 1; });
        service.reset();
        runUntil([] { return true; });
    }
    // 20 requests from the first run plus one for the changed note: the cache served the other 19,
    // and the 401 was not tried again.
    EXPECT_EQ(server.http().requests().size(), 21u);
    EXPECT_EQ(count(*more, kCompleted), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const auto* list : {events.get(), more.get()}) {
        for (const auto& event : *list) EXPECT_EQ(eventTexts(event).find(kKey), std::string::npos) << eventTexts(event);
    }
    EXPECT_EQ(log.find(kKey), std::string::npos);
}

TEST_F(SummaryEndToEndTest, WithoutAuthorisationNoSummaryRequestReachesTheServer)
{
    // The service shares this object, so the change applies to the one built below.
    authorization->setAuthorized(false);
    auto events = std::make_shared<std::vector<SummaryProgressEvent>>();
    auto service = makeService(events);
    auto request = service->requestSummaries(notes());
    asio::co_spawn(context, std::move(request), asio::detached);
    runUntil([&] { return count(*events, kUnavailable) == 20; });
    service.reset();
    runUntil([] { return true; });
    // Counts connections rather than requests, so even a connection opened and dropped without a
    // request would fail the test.
    EXPECT_EQ(server.http().connectionCount(), 0);
}

}  // namespace
}  // namespace sorvane::workspace
