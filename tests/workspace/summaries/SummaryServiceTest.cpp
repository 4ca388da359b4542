/*
 * Tests the summary service as a whole over in-memory fakes, mostly by comparing the exact
 * sequence of events that a request sends. World builds the service and its dependencies on one
 * context, and its helpers start an operation and then run handlers until none is ready. What is
 * still unfinished after that is held on purpose at the fake runtime's gate, so tests can edit,
 * cancel or ask again mid-run and then open the gate. No test waits for real time to pass.
 */
#include "SummaryServiceFakes.h"
#include "SummaryTestSupport.h"

#include "workspace/summaries/SummaryContentHasher.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace sorvane::workspace {
namespace {

using test::describe;
using test::runNow;
using Events = std::vector<std::string>;

// Tests that do not care about libraries all work in "A".
SummaryDocument doc(const std::string& path, const std::string& library = "A")
{
    return {library, path};
}

// Each event becomes text on arrival, so tests compare plain strings. The loop ends when the
// service is gone and the stream yields an empty optional.
asio::awaitable<void> readAll(std::shared_ptr<SummaryService::EventStream> stream, std::shared_ptr<Events> into)
{
    while (auto event = co_await stream->next()) into->push_back(describe(*event));
}

/// A service over fakes, all on one hand-run context.
struct World {
    // Comes first because other members are built from its executor; members are destroyed in
    // reverse order, so it also goes last.
    asio::io_context context;
    // Without a folder, the store has no place on disk to write to.
    std::shared_ptr<SummaryCacheStore> cache = std::make_shared<SummaryCacheStore>(std::nullopt, context.get_executor());
    std::shared_ptr<test::FakeDocumentSource> source = std::make_shared<test::FakeDocumentSource>();
    std::shared_ptr<MutableOutboundAuthorization> authorization = std::make_shared<MutableOutboundAuthorization>(true);
    // Held as the base type so that a test can put a failing store here. A service that already
    // exists keeps the pointer it was given and has to be rebuilt to see the change.
    std::shared_ptr<CredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<test::FakeTransport> transport = std::make_shared<test::FakeTransport>();
    LocalSummaryRuntimeRegistry registry{context.get_executor()};
    std::shared_ptr<test::FakeRuntime> runtime = std::make_shared<test::FakeRuntime>(context.get_executor());
    // Two slots by default, so tests with two documents can have both at the gate at once.
    SummaryServiceConfiguration configuration = [] {
        SummaryServiceConfiguration c;
        c.generation = SummaryGenerationConfig::defaultConfig();
        c.maxConcurrentGenerations = 2;
        return c;
    }();
    std::unique_ptr<SummaryService> service;
    std::shared_ptr<Events> events = std::make_shared<Events>();

    // The reader is attached before any test code runs, so events holds everything the service
    // sends.
    World()
    {
        service = std::make_unique<SummaryService>(dependencies(), context.get_executor());
        asio::co_spawn(context, readAll(service->events(), events), asio::detached);
    }

    // The order matters. Opening the gate first lets held calls end, even those that ignore
    // cancellation; then the remaining tasks are cancelled, the service goes, and the last drain
    // lets the coroutines finish while the members they use still exist.
    ~World()
    {
        runtime->open();
        run(service->cancelAll(std::nullopt));
        service.reset();  // ends the event stream
        drain();
    }

    // Can be called more than once, to give a second service the same cache and fakes. The
    // configuration callback captures this World and reads the current value, so a test can change
    // settings after the service is built, but the World must outlive the service.
    SummaryService::Dependencies dependencies()
    {
        return {cache, source, authorization, credentials, transport, &registry, [this] { return configuration; },
                [] { return SummaryTimestamp{100}; }};
    }

    // Not done by the constructor, because several tests need the state with no local runtime.
    void registerRuntime() { run(registry.registerRuntime(runtime)); }

    // An empty key configures the service without saving a credential, which is how tests produce
    // the missing-key state. A key of one space is saved.
    void configureRemote(const std::string& key = "sk-test-SECRET")
    {
        configuration.remote = RemoteSummaryProviderConfiguration{*SummaryURL::parse("http://127.0.0.1:9/v1"), "m1",
                                                                  CredentialKey{"svc", "acct"}, 60, 6000};
        if (!key.empty()) (void)credentials->save(key, "svc", "acct");
    }

    /// Runs what is ready, until nothing is.
    void drain()
    {
        // The context counts as stopped after it ran out of work, and poll() would then do
        // nothing.
        context.restart();
        while (context.poll() > 0) {
        }
    }

    // The operation must be able to finish from handlers that are ready now. One that waits at the
    // gate would leave the result empty, and the dereference below needs a value.
    template <class T>
    T run(asio::awaitable<T> operation)
    {
        auto result = std::make_shared<std::optional<T>>();
        asio::co_spawn(context, test::storeResult(std::move(operation), result), asio::detached);
        drain();
        EXPECT_TRUE(result->has_value());
        return std::move(**result);
    }

    void run(asio::awaitable<void> operation)
    {
        auto done = std::make_shared<bool>(false);
        asio::co_spawn(context, test::markDone(std::move(operation), done), asio::detached);
        drain();
        EXPECT_TRUE(*done);
    }

    // Clears the list first and returns a copy, so the result holds just the events of this
    // request up to the point where nothing more was ready. Held runs go on afterwards and add to
    // events, not to the returned copy.
    Events request(const std::vector<SummaryDocument>& documents)
    {
        events->clear();
        run(service->requestSummaries(documents));
        return *events;
    }
};

// One row per way a single request can end. The sequences also show how far a run gets: an invalid
// configuration or an unreadable text fails before "queued", front matter and side files finish
// without "started", and the lack of a provider is noticed only after "started".
TEST(SummaryPipelineTest, EachOutcomeSendsItsEvents)
{
    struct Case {
        std::string name;
        std::function<void(World&)> setUp;
        Events expected;
    };
    const Case cases[] = {
        {"generated", [](World& w) { w.registerRuntime(); }, {"queued n.md", "started n.md", "completed n.md localModel"}},
        {"front matter", [](World& w) { w.source->texts["n.md"] = "---\nsummary: 作者写的。\n---\n正文"; },
         {"queued n.md", "completed n.md frontmatterSummary"}},
        {"side file", [](World& w) { w.source->sidecars["n.md"] = "  旁注\n\n摘要 "; }, {"queued n.md", "completed n.md sidecarFile"}},
        {"no provider", [](World&) {}, {"queued n.md", "started n.md", "unavailable n.md noProviderAvailable"}},
        {"generation failed",
         [](World& w) {
             w.registerRuntime();
             w.runtime->error = "model crashed";
         },
         {"queued n.md", "started n.md", "failed n.md localRuntimeError"}},
        {"invalid configuration", [](World& w) { w.configuration.generation.lengthRange = {0, 50}; },
         {"failed n.md invalidConfiguration"}},
        {"unreadable", [](World& w) { w.source->texts.erase("n.md"); }, {"failed n.md contentUnavailable"}},
        {"other library active", [](World& w) { w.run(w.service->setActiveLibrary(std::string("B"))); }, {"cancelled n.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        // Set before the row's setup, so that a row can replace or erase the text.
        world.source->texts["n.md"] = "正文";
        c.setUp(world);
        EXPECT_EQ(world.request({doc("n.md")}), c.expected);
        // Whatever the outcome, the document's task must be gone, or a later request for it would
        // be taken as a repeat.
        EXPECT_FALSE(world.run(world.service->hasActiveTask(doc("n.md"))));
    }
}

// A request for many documents stays silent on cache hits, while a request for one document
// answers "upToDate". Changed text marks the old summary stale before the new run; changed
// settings start a new run without that mark.
TEST(SummaryPipelineTest, ACacheHitIsToldOnlyToASingleRequestAndAnEditMarksTheSummaryStale)
{
    World world;
    world.registerRuntime();
    world.source->texts["n.md"] = "第一版";
    // Queued, started and completed: the first run fills the cache that the rest of the test
    // relies on.
    ASSERT_EQ(world.request({doc("n.md")}).size(), 3u);
    EXPECT_EQ(world.request({doc("n.md")}), Events{});
    EXPECT_EQ(world.runtime->calls, 1);

    // A document asked for on its own is shown as working until told, so its
    // cache hit is told; also when it joins the task of a library-wide request.
    world.events->clear();
    world.run(world.service->requestSummary(doc("n.md")));
    EXPECT_EQ(*world.events, Events{"upToDate n.md"});
    world.events->clear();
    // Both are started before any handler runs, so the second finds the first one's task and joins
    // it. The two together must give one "upToDate", not none and not two.
    asio::co_spawn(world.context, world.service->requestSummaries({doc("n.md")}), asio::detached);
    asio::co_spawn(world.context, world.service->requestSummary(doc("n.md")), asio::detached);
    world.drain();
    EXPECT_EQ(*world.events, Events{"upToDate n.md"});
    EXPECT_EQ(world.request({doc("n.md")}), Events{});
    // Still the one call from the first request, although the document has been asked for four
    // more times.
    EXPECT_EQ(world.runtime->calls, 1);

    world.source->texts["n.md"] = "第二版";
    // The stale mark is sent before "queued", so a listener learns that the old summary is
    // outdated before the new run begins.
    EXPECT_EQ(world.request({doc("n.md")}),
              (Events{"markedStale n.md", "queued n.md", "started n.md", "completed n.md localModel"}));
    const auto stored = world.run(world.service->summary(doc("n.md")));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isStale);
    // The stored hash belongs to the text that was summarised, which is how the next edit can be
    // noticed.
    EXPECT_EQ(stored->contentHash, SummaryContentHasher::hash("第二版"));

    // Other settings miss the cache without marking it stale.
    world.configuration.generation.language = "English";
    EXPECT_EQ(world.request({doc("n.md")}), (Events{"queued n.md", "started n.md", "completed n.md localModel"}));
}

// The text stays the same here; only the side file goes. The stored summary must still be found
// outdated, and with the side file gone the run falls through to the local model.
TEST(SummaryPipelineTest, ADeletedSideFileMarksItsSummaryStale)
{
    World world;
    world.registerRuntime();
    world.source->texts["n.md"] = "正文";
    world.source->sidecars["n.md"] = "旁注";
    ASSERT_EQ(world.request({doc("n.md")}), (Events{"queued n.md", "completed n.md sidecarFile"}));
    world.source->sidecars.erase("n.md");
    EXPECT_EQ(world.request({doc("n.md")}),
              (Events{"markedStale n.md", "queued n.md", "started n.md", "completed n.md localModel"}));
}

// The run has already read the first version when the text changes. It still completes with its
// old result, and the repeated request then leads to a second run if the text differs, or to
// nothing if it does not.
TEST(SummaryPipelineTest, ADocumentEditedWhileItsSummaryIsMadeIsSummarisedAgain)
{
    struct Case {
        const char* name;
        const char* during;  // the text once the run has read it; empty: unchanged
        Events afterwards;   // what the run and any run after it send once the model answers
        const char* storedFor;
        int modelCalls;
    };
    const Case cases[] = {
        {"edited", "第二版",
         {"completed n.md localModel", "markedStale n.md", "queued n.md", "started n.md", "completed n.md localModel"},
         "第二版", 2},
        {"asked again unchanged", "", {"completed n.md localModel"}, "第一版", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.registerRuntime();
        world.runtime->held = true;
        world.source->texts["n.md"] = "第一版";
        ASSERT_EQ(world.request({doc("n.md")}), (Events{"queued n.md", "started n.md"}));
        // The library sees the edit and asks for the document again.
        if (*c.during) world.source->texts["n.md"] = c.during;
        // The document already has a task, so asking again sends nothing now; the request is not
        // lost, as the events after the gate opens show.
        EXPECT_EQ(world.request({doc("n.md")}), Events{});
        world.runtime->open();
        world.drain();
        // request() cleared the list, so it holds what was sent after the gate opened. In the
        // edited row the first run completes, its summary is marked stale at once, and a full
        // second run follows.
        EXPECT_EQ(*world.events, c.afterwards);
        const auto stored = world.run(world.service->summary(doc("n.md")));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->contentHash, SummaryContentHasher::hash(c.storedFor));
        EXPECT_FALSE(stored->isStale);
        // Two calls after an edit, one when the text is unchanged: asking again does not by itself
        // cost a model call.
        EXPECT_EQ(world.runtime->calls, c.modelCalls);
        EXPECT_FALSE(world.run(world.service->hasActiveTask(doc("n.md"))));
    }
}

// The pairs are the configured limit and the number of calls expected at once. Zero and negative
// limits act as one slot, since with none at all no run could ever finish.
TEST(SummaryPipelineTest, GenerationSlotsLimitConcurrentCalls)
{
    for (auto [limit, expected] : {std::pair{2, 2}, std::pair{0, 1}, std::pair{-3, 1}}) {
        SCOPED_TRACE(limit);
        World world;
        // The service is already built; the new limit works because the configuration is read
        // through the callback later.
        world.configuration.maxConcurrentGenerations = limit;
        world.registerRuntime();
        world.runtime->held = true;
        std::vector<SummaryDocument> documents;
        for (int i = 0; i < 5; ++i) {
            documents.push_back(doc("n" + std::to_string(i) + ".md"));
            world.source->texts[documents.back().relativePath] = "正文" + std::to_string(i);
        }
        world.request(documents);
        EXPECT_EQ(world.runtime->running, expected);
        const auto progress = world.run(world.service->libraryProgress("A"));
        // With a limit of 2, the five documents split into 3 queued and 2 generating; with 0 or
        // -3, into 4 and 1.
        EXPECT_EQ(progress, (SummaryLibraryProgress{5 - expected, expected, 0, 0}));
        world.runtime->open();
        world.drain();
        // Checked after all five calls have gone through, so it also covers the handing on of
        // slots, not just the first calls.
        EXPECT_EQ(world.runtime->peak, expected);
        EXPECT_EQ(world.runtime->calls, 5);
        EXPECT_EQ(world.run(world.service->libraryProgress("A")), (SummaryLibraryProgress{0, 0, 5, 0}));
    }
}

// Cancelling a document that waits for a slot does not take effect at once: its task stays active
// until the slot reaches it, and only then is "cancelled" sent.
TEST(SummaryPipelineTest, ACancelledWaiterEndsOnlyOnceItGetsTheSlot)
{
    World world;
    world.configuration.maxConcurrentGenerations = 1;
    world.registerRuntime();
    world.runtime->held = true;
    world.source->texts["a.md"] = "甲";
    world.source->texts["b.md"] = "乙";
    // a.md takes the single slot and stops at the gate, so b.md is left waiting for it.
    world.request({doc("a.md"), doc("b.md")});
    world.events->clear();
    world.run(world.service->cancelSummary(doc("b.md")));
    EXPECT_EQ(*world.events, Events{});
    EXPECT_TRUE(world.run(world.service->hasActiveTask(doc("b.md"))));
    world.runtime->open();
    world.drain();
    // The order shows the hand-over: a.md completes and frees the slot, then b.md receives it and
    // ends.
    EXPECT_EQ(*world.events, (Events{"completed a.md localModel", "cancelled b.md"}));
    // The one call was for a.md; b.md ended without reaching the model.
    EXPECT_EQ(world.runtime->calls, 1);
}

// Making one library active cancels the running work of the others and leaves its own alone.
TEST(SummaryServiceTest, OpeningALibraryCancelsOnlyTheOthers)
{
    World world;
    world.registerRuntime();
    world.runtime->held = true;
    world.source->texts["a.md"] = "甲";
    world.source->texts["b.md"] = "乙";
    // The two slots let both documents reach the gate, so both are generating when the library
    // changes.
    world.request({doc("a.md", "A"), doc("b.md", "B")});
    world.events->clear();
    world.run(world.service->setActiveLibrary(std::string("A")));
    world.runtime->open();
    world.drain();
    // The cancelled run ends first because the cancellation reaches its wait at the gate before
    // open() does.
    EXPECT_EQ(*world.events, (Events{"active A", "cancelled b.md", "completed a.md localModel"}));

    world.events->clear();
    world.run(world.service->cancelAll(std::nullopt));
    // With no task left, cancelling everything sends no event.
    EXPECT_EQ(*world.events, Events{});
}

// A stream that nobody reads holds 64 events and drops the oldest to make room. World's own reader
// has a separate stream and keeps up.
TEST(SummaryServiceTest, AnUnreadStreamKeepsTheNewest64)
{
    World world;
    auto unread = world.service->events();
    for (int i = 0; i < 65; ++i) world.run(world.service->setActiveLibrary(std::to_string(i)));
    // 65 events, "active 0" to "active 64", are one more than fits, so "active 0" is gone and
    // "active 1" comes first.
    EXPECT_EQ(unread->droppedCount(), 1u);
    auto first = world.run(unread->next());
    ASSERT_TRUE(first);
    EXPECT_EQ(describe(*first), "active 1");
    // A stream opened later hears nothing of what came before.
    auto late = world.service->events();
    // An empty library is announced too; describe() writes it as "none".
    world.run(world.service->setActiveLibrary(std::nullopt));
    auto only = world.run(late->next());
    ASSERT_TRUE(only);
    EXPECT_EQ(describe(*only), "active none");
}

// The fingerprint hashes the prompt version, language, length range and provider. For the remote
// provider the model name goes in, not the address or the key.
TEST(SummaryServiceTest, FingerprintOfLocalOnlyWithoutARuntime)
{
    World world;
    auto configuration = world.configuration;
    configuration.generation.providerSelection = SummaryProviderSelection::localOnly;
    const std::string fingerprint = world.run(world.service->configurationFingerprint(configuration));
    EXPECT_EQ(fingerprint, SummaryContentHasher::hash("v1|prompt=1|lang=简体中文|len=30..50|provider=local:none"));
    // The comparison above uses the same hasher on both sides and would not notice a change in the
    // hasher itself. These fixed digits would; substr(60) takes the last four of 64 characters.
    EXPECT_EQ(fingerprint.substr(0, 8), "0882739d");
    EXPECT_EQ(fingerprint.substr(60), "fefc");
    configuration.generation.providerSelection = SummaryProviderSelection::remoteOnly;
    world.configureRemote();
    // The fingerprint is made from the configuration passed in, a copy taken earlier, so the
    // remote settings have to be copied over.
    configuration.remote = world.configuration.remote;
    EXPECT_EQ(world.run(world.service->configurationFingerprint(configuration)),
              SummaryContentHasher::hash("v1|prompt=1|lang=简体中文|len=30..50|provider=remote:m1"));
}

// Each row sets the selection, the available providers and the authorization, and gives the final
// event. Automatic prefers a registered runtime and turns to the remote service without one; the
// two exclusive selections never fall back to the other provider.
TEST(SummaryServiceTest, ProviderChoice)
{
    enum class Remote { absent, keyed, keyless, failingStore };
    struct Case {
        SummaryProviderSelection selection;
        bool runtime;
        Remote remote;
        bool authorized;
        std::string outcome;
    };
    using S = SummaryProviderSelection;
    const Case cases[] = {
        {S::automatic, true, Remote::keyless, true, "completed n.md localModel"},
        {S::automatic, false, Remote::absent, true, "unavailable n.md noProviderAvailable"},
        {S::automatic, false, Remote::keyed, true, "completed n.md remoteAPI"},
        {S::automatic, false, Remote::keyed, false, "unavailable n.md remoteNotAuthorized"},
        {S::localOnly, true, Remote::keyed, true, "completed n.md localModel"},
        {S::localOnly, false, Remote::keyed, true, "unavailable n.md localRuntimeNotRegistered"},
        {S::remoteOnly, true, Remote::absent, true, "unavailable n.md remoteNotConfigured"},
        {S::remoteOnly, true, Remote::keyed, true, "completed n.md remoteAPI"},
        {S::remoteOnly, false, Remote::keyless, true, "unavailable n.md remoteMissingAPIKey"},
        {S::remoteOnly, false, Remote::failingStore, true, "unavailable n.md remoteMissingAPIKey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.selection)) + (c.runtime ? " runtime " : " ") + std::to_string(static_cast<int>(c.remote)));
        World world;
        world.source->texts["n.md"] = "正文";
        world.configuration.generation.providerSelection = c.selection;
        if (c.runtime) world.registerRuntime();
        // Swapping the pointer alone would leave the existing service on the old store, hence the
        // rebuild below.
        if (c.remote == Remote::failingStore) world.credentials = std::make_shared<test::FailingCredentialStore>();
        World* rebuilt = &world;
        if (c.remote == Remote::failingStore) {
            // The store is a dependency: build the service again over it.
            world.service.reset();
            SummaryService::Dependencies deps{world.cache, world.source, world.authorization, world.credentials,
                                              world.transport, &world.registry, [rebuilt] { return rebuilt->configuration; },
                                              [] { return SummaryTimestamp{100}; }};
            world.service = std::make_unique<SummaryService>(std::move(deps), world.context.get_executor());
            // The first reader ends with the first service, so the new service needs its own; both
            // write to the same list.
            asio::co_spawn(world.context, readAll(world.service->events(), world.events), asio::detached);
        }
        // Must come after the store is swapped, because it saves the key into whichever store
        // World holds. The failing row passes an empty key and saves none.
        if (c.remote != Remote::absent) world.configureRemote(c.remote == Remote::keyed ? "sk-test-SECRET" : "");
        world.authorization->setAuthorized(c.authorized);
        const Events events = world.request({doc("n.md")});
        ASSERT_FALSE(events.empty());
        // Only the last event is compared; the steps before it are the subject of the pipeline
        // tests.
        EXPECT_EQ(events.back(), c.outcome);
        // Unless the remote service made the summary, nothing may have been sent, and the next
        // line checks the same for the model.
        if (c.outcome.find("remoteAPI") == std::string::npos) EXPECT_TRUE(world.transport->sent.empty());
        if (c.outcome.find("localModel") == std::string::npos) EXPECT_EQ(world.runtime->calls, 0);
    }
}

// Asks for the status of a document that was never requested. The reason tells what stands in the
// way, and neverRequested means that nothing does.
TEST(SummaryServiceTest, ReasonsOfADocumentWithoutSummary)
{
    enum class Key { none, stored, blank, failingStore };
    struct Case {
        SummaryProviderSelection selection;
        bool runtime;
        bool remote;
        Key key;
        bool authorized;
        SummaryUnavailableReason reason;
    };
    using S = SummaryProviderSelection;
    using R = SummaryUnavailableReason;
    // The remote checks have an order: configuration, then key, then authorization. The failing
    // store in a row without authorization shows it, because the missing key is reported first. A
    // key of one space counts as present.
    const Case cases[] = {
        {S::automatic, false, false, Key::none, true, R::noProviderAvailable},
        {S::automatic, true, false, Key::none, true, R::neverRequested},
        {S::automatic, false, true, Key::none, true, R::remoteMissingAPIKey},
        {S::localOnly, false, true, Key::stored, true, R::localRuntimeNotRegistered},
        {S::localOnly, true, false, Key::none, true, R::neverRequested},
        {S::remoteOnly, true, false, Key::none, true, R::remoteNotConfigured},
        {S::remoteOnly, false, true, Key::stored, false, R::remoteNotAuthorized},
        {S::remoteOnly, false, true, Key::failingStore, false, R::remoteMissingAPIKey},
        {S::remoteOnly, false, true, Key::blank, true, R::neverRequested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        World world;
        world.configuration.generation.providerSelection = c.selection;
        if (c.runtime) world.registerRuntime();
        if (c.remote) world.configureRemote(c.key == Key::stored ? "sk-test-SECRET" : c.key == Key::blank ? " " : "");
        world.authorization->setAuthorized(c.authorized);
        // No reader is attached to the rebuilt service here, since this test looks at answers and
        // not at events.
        if (c.key == Key::failingStore) {
            World* rebuilt = &world;
            world.service.reset();
            SummaryService::Dependencies deps{world.cache, world.source, world.authorization,
                                              std::make_shared<test::FailingCredentialStore>(), world.transport,
                                              &world.registry, [rebuilt] { return rebuilt->configuration; },
                                              [] { return SummaryTimestamp{100}; }};
            world.service = std::make_unique<SummaryService>(std::move(deps), world.context.get_executor());
        }
        EXPECT_EQ(world.run(world.service->status(doc("unknown.md"))), (SummaryStatus{SummaryStatus::Missing{c.reason}}));
        const auto availability = world.run(world.service->availability());
        // A key that cannot be read counts as absent, like one that was never saved.
        EXPECT_EQ(availability.remoteAPIKeyPresent, c.remote && (c.key == Key::stored || c.key == Key::blank));
        EXPECT_EQ(availability.localRuntimeRegistered, c.runtime);
    }
}

// Brings one library into a mixed state step by step: two documents ready, one failed and one held
// at the gate.
TEST(SummaryServiceTest, StatusesOfALibrary)
{
    World world;
    world.registerRuntime();
    for (const char* path : {"a.md", "b.md"}) world.source->texts[path] = path;
    world.request({doc("a.md"), doc("b.md")});
    world.runtime->error = "boom";
    world.source->texts["c.md"] = "c";
    world.request({doc("c.md")});
    // Cleared before d.md is requested, since the fake reads the error after the gate and would
    // fail d.md as well once released.
    world.runtime->error.reset();
    world.runtime->held = true;
    world.source->texts["d.md"] = "d";
    world.request({doc("d.md")});
    // In field order: none queued, d.md generating, a.md and b.md ready, c.md failed.
    EXPECT_EQ(world.run(world.service->libraryProgress("A")), (SummaryLibraryProgress{0, 1, 2, 1}));
    EXPECT_EQ(world.run(world.service->status(doc("d.md"))),
              (SummaryStatus{SummaryStatus::InProgress{SummaryProgressPhase::generating}}));
    const auto failed = world.run(world.service->status(doc("c.md")));
    ASSERT_TRUE(std::holds_alternative<SummaryStatus::Failed>(failed.value));
    EXPECT_EQ(std::get<SummaryStatus::Failed>(failed.value).failure.message, "本地模型生成失败：boom");

    // A new request clears the failure at once; removing the library forgets it.
    world.run(world.service->removeLibrary("A"));
    world.runtime->open();
    world.drain();
    // d.md was still at the gate when the library was removed, so its late result must not bring
    // back an entry.
    EXPECT_TRUE(world.run(world.service->summaries("A")).empty());
}

// Both remote queries must notice the absent configuration themselves and return the same failure
// before the transport is used.
TEST(SummaryServiceTest, ModelListWithoutARemoteServiceSendsNothing)
{
    World world;
    const SummaryFailure expected{SummaryFailureCode::remoteNotConfigured, "尚未配置远端摘要服务（API 地址或模型）。"};
    auto models = world.run(world.service->remoteModelIDs());
    ASSERT_FALSE(models.ok());
    // The error is a variant, so the failure is taken out before it is compared.
    EXPECT_EQ(std::get<SummaryFailure>(models.error()), expected);
    auto check = world.run(world.service->checkRemoteConnection());
    ASSERT_FALSE(check.ok());
    EXPECT_EQ(std::get<SummaryFailure>(check.error()), expected);
    EXPECT_TRUE(world.transport->sent.empty());
}

}  // namespace
}  // namespace sorvane::workspace

namespace sorvane::workspace {
namespace {

// Follows what a provider returns up to the stored status. Surrounding blank space is trimmed, a
// reply of nothing but blank space becomes a failure, and a long error message is shortened.
TEST(SummaryGenerationTest, WhatTheProvidersReturnBecomesTheSummaryOrAFailure)
{
    // 300 characters go in and the expected failure message keeps 120 of them after its prefix.
    const std::string longError(300, 'x');
    struct Case {
        std::string name;
        std::function<void(World&)> setUp;
        std::optional<std::string> text;     // the stored summary
        std::optional<SummaryFailure> failure;
    };
    const Case cases[] = {
        {"trimmed", [](World& w) { w.registerRuntime(); w.runtime->reply = "\n\n概述。\n"; }, "概述。", std::nullopt},
        {"blank", [](World& w) { w.registerRuntime(); w.runtime->reply = " \n\t "; }, std::nullopt,
         SummaryFailure{SummaryFailureCode::localRuntimeError, "本地模型返回了空结果。"}},
        {"long error", [&](World& w) { w.registerRuntime(); w.runtime->error = longError; }, std::nullopt,
         SummaryFailure{SummaryFailureCode::localRuntimeError, "本地模型生成失败：" + std::string(120, 'x')}},
        {"remote without model",
         [](World& w) {
             w.configuration.generation.providerSelection = SummaryProviderSelection::remoteOnly;
             w.configureRemote();
             // A model name of spaces alone ends in a failure status, and the check after the loop
             // body's status shows that no request was sent.
             w.configuration.remote->model = "  ";
         },
         std::nullopt, SummaryFailure{SummaryFailureCode::contentUnavailable, "处理文档时发生未知错误：n.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.source->texts["n.md"] = "正文";
        c.setUp(world);
        world.request({doc("n.md")});
        const SummaryStatus status = world.run(world.service->status(doc("n.md")));
        // A row sets either text or failure, never both, and the failure is dereferenced without a
        // test below, so a new row must fill one of them.
        if (c.text) {
            ASSERT_TRUE(std::holds_alternative<SummaryStatus::Ready>(status.value));
            EXPECT_EQ(std::get<SummaryStatus::Ready>(status.value).summary.text, *c.text);
        } else {
            EXPECT_EQ(status, (SummaryStatus{SummaryStatus::Failed{*c.failure}}));
        }
        EXPECT_TRUE(world.transport->sent.empty());
    }
}

// A document has at most one task, and a cancelled task keeps its place until it has really ended.
// Requests in between start nothing.
TEST(SummaryServiceTest, OneTaskPerDocumentUntilItHasEnded)
{
    World world;
    world.registerRuntime();
    world.runtime->held = true;
    // Without this the cancellation would end the wait at the gate at once, and there would be no
    // cancelled but still running task to test.
    world.runtime->finishesWhenCancelled = true;
    world.source->texts["n.md"] = "正文";
    world.run(world.service->cancelSummary(doc("n.md")));  // no task: nothing happens
    // The same document twice in one request gives one task and one set of events.
    EXPECT_EQ(world.request({doc("n.md"), doc("n.md")}), (Events{"queued n.md", "started n.md"}));
    world.run(world.service->cancelSummary(doc("n.md")));
    // Ignored while the cancelled task still runs.
    world.run(world.service->requestSummary(doc("n.md")));
    EXPECT_TRUE(world.run(world.service->hasActiveTask(doc("n.md"))));
    world.runtime->open();
    world.drain();
    // The model call finished, yet its result is dropped: the run ends as cancelled, and the
    // ignored request has not started another.
    EXPECT_EQ(*world.events, (Events{"queued n.md", "started n.md", "cancelled n.md"}));
    EXPECT_EQ(world.runtime->calls, 1);
    // A cancelled run leaves no trace in the status, neither a failure nor a summary.
    EXPECT_EQ(world.run(world.service->status(doc("n.md"))), (SummaryStatus{SummaryStatus::Missing{SummaryUnavailableReason::neverRequested}}));
}

}  // namespace
}  // namespace sorvane::workspace

namespace sorvane::workspace {
namespace {

TEST(SummaryServiceTest, AServiceLetGoWhileItGeneratesLivesUntilItsRunsEnd)
{
    // The window's state lets go of its service when it closes, whatever the
    // service is still working on.
    World world;
    world.registerRuntime();
    world.runtime->held = true;
    world.source->texts["n.md"] = "正文";
    // A second service beside World's own, sharing its cache and runtime. It is held by a shared
    // pointer so that the test can watch its lifetime through a weak one.
    auto service = std::make_shared<SummaryService>(world.dependencies(), world.context.get_executor());
    auto events = std::make_shared<Events>();
    asio::co_spawn(world.context, readAll(service->events(), events), asio::detached);
    world.run(service->requestSummaries({doc("n.md")}));
    ASSERT_EQ(*events, (Events{"queued n.md", "started n.md"}));

    const std::weak_ptr<SummaryService> weak = service;
    // Drops the test's only owning pointer while the run waits at the gate. The run must still
    // complete, send its event and store its summary.
    service.reset();
    world.runtime->open();
    world.drain();
    EXPECT_EQ(*events, (Events{"queued n.md", "started n.md", "completed n.md localModel"}));
    EXPECT_TRUE(world.run(world.cache->summary(doc("n.md"))).has_value());
    // Expired after the drain: a run may keep the service alive until it ends, but no longer, or a
    // closed window's service would never go away.
    EXPECT_TRUE(weak.expired());
}

// The first part gives a.md a cached summary and then a failure, and expects the failure to be
// reported. The second removes library A and checks that B's failure and the choice of active
// library survive.
TEST(SummaryServiceTest, AFailureOutranksTheCacheAndRemovingALibraryForgetsOnlyItsOwn)
{
    World world;
    world.registerRuntime();
    world.source->texts["a.md"] = "甲";
    world.request({doc("a.md", "A")});
    world.source->texts["a.md"] = "甲改";
    world.runtime->error = "boom";
    // The fake source looks only at the path, so both libraries read the same edited text and both
    // fail.
    world.request({doc("a.md", "A"), doc("a.md", "B")});
    world.source->texts.erase("a.md");

    const auto statuses = world.run(world.service->statuses("A"));
    // The failed document of B has the same path but must not appear among A's statuses.
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SummaryStatus::Failed>(statuses.at(doc("a.md", "A")).value));

    world.run(world.service->setActiveLibrary(std::string("A")));
    world.run(world.service->removeLibrary("A"));
    // With both the failure and the cached summary forgotten, and a runtime registered, the
    // document looks as if it had never been asked for.
    EXPECT_EQ(world.run(world.service->status(doc("a.md", "A"))),
              (SummaryStatus{SummaryStatus::Missing{SummaryUnavailableReason::neverRequested}}));
    EXPECT_TRUE(std::holds_alternative<SummaryStatus::Failed>(world.run(world.service->status(doc("a.md", "B"))).value));
    // The active library stays: a document of B is still held back.
    world.source->texts["b.md"] = "乙";
    // A is still the active library even after its removal, so the request for B is cancelled
    // before it is queued.
    EXPECT_EQ(world.request({doc("b.md", "B")}), (Events{"cancelled b.md"}));
}

}  // namespace
}  // namespace sorvane::workspace
