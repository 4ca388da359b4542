/*
 * Supplies the real services behind the workspace state's factories. standard() fills the table
 * with small coroutines and lambdas that either move blocking work onto a shared executor or build
 * a service object. The coroutines take their arguments by value and move them into the work, so
 * nothing depends on the caller's variables while a call is suspended. Index factories hand errors
 * back as result values and successes as shared pointers.
 */
#include "workspace/state/WorkspaceStateDependencies.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/github/StarsHTTPTransport.h"
#include "workspace/github/StarsRequestPolicy.h"

namespace sorvane::workspace {

namespace {

using Dependencies = WorkspaceStateDependencies;

asio::awaitable<DocumentTextRead> readForReader(std::filesystem::path url)
{
    // Someone waits for this note: the read does not queue behind a
    // library's indexing on the shared workers.
    auto read = [url = std::move(url)] { return readDocumentText(url); };
    co_return co_await concurrency::runOn(concurrency::interactiveExecutor(), std::move(read));
}

// Directory and library ID are moved into the closure, which therefore owns what the worker thread
// reads.
asio::awaitable<Dependencies::SearchIndexResult> openSearchIndexOnWorker(std::filesystem::path directory,
                                                                         std::string libraryID)
{
    // Opening may create or migrate the database: keep it off the main thread.
    auto open = [directory = std::move(directory), libraryID = std::move(libraryID)]() -> Dependencies::SearchIndexResult {
        auto opened = SearchIndexActor::open(directory, libraryID);
        // The error and the shared pointer are different types; the lambda's explicit return type
        // lets both convert to SearchIndexResult.
        if (!opened) return opened.error();
        return std::shared_ptr<SearchIndexActor>(std::move(opened).value());
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(open));
}

// Needs no runOn because create is itself awaitable; this only converts its result to the
// shared-pointer form that the factory promises.
asio::awaitable<Dependencies::SemanticIndexResult> makeSemanticIndexActor(std::filesystem::path directory,
                                                                          std::string libraryID,
                                                                          SemanticIndexActor::Provider provider)
{
    auto made = co_await SemanticIndexActor::create(std::move(directory), std::move(libraryID), std::move(provider));
    if (!made) co_return made.error();
    co_return std::shared_ptr<SemanticIndexActor>(std::move(made).value());
}

// Keeps the service alive for the whole run, whoever holds the function.
asio::awaitable<StarsImportReport> runImport(std::shared_ptr<GitHubStarsImportService> service, std::string username)
{
    // Awaiting here, instead of returning run's awaitable directly, keeps this frame and its
    // service reference alive until the import ends.
    co_return co_await service->run(std::move(username));
}

// The snapshot is shared as const, while the previous notes and the stop token move into the
// closure; discover receives the token so that a stop request can reach it on the worker.
asio::awaitable<LibraryDiscovery> discoverOnWorker(std::shared_ptr<const LibrarySnapshot> snapshot,
                                                   LibraryNoteMap previous, std::stop_token stop)
{
    auto discover = [snapshot = std::move(snapshot), previous = std::move(previous), stop = std::move(stop)] {
        return LibraryDiscovery::discover(*snapshot, previous, stop);
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(discover));
}

}  // namespace

// Leaves the pasteboard, folder picker and continuous clock null, and keeps the default direct
// index calls. A caller that wants those ports sets them on the returned value.
WorkspaceStateDependencies WorkspaceStateDependencies::standard()
{
    WorkspaceStateDependencies dependencies;
    dependencies.readDocument = &readForReader;
    dependencies.openSearchIndex = &openSearchIndexOnWorker;
    dependencies.makeSemanticIndex = &makeSemanticIndexActor;
    // The engine receives shared ownership of both actors, so they live at least as long as its
    // references.
    dependencies.makeHybridEngine = [](std::shared_ptr<SearchIndexActor> keyword,
                                       std::shared_ptr<SemanticIndexActor> semantic) {
        return std::make_shared<HybridSearchEngine>(std::move(keyword), std::move(semantic));
    };
    dependencies.makeSyncService = [](SyncServiceConfiguration configuration, std::shared_ptr<SyncEventSink> sink) {
        return std::make_shared<WorkspaceSyncService>(std::move(configuration), std::move(sink));
    };
    dependencies.makeStarsImport = [](StarsImportConfiguration configuration, std::shared_ptr<StarsTokenProvider> token,
                                      GitHubStarsImportService::Progress progress) -> StarsImportRun {
        // Every call builds a new service with its own transport, so separate imports do not share
        // either.
        auto service = std::make_shared<GitHubStarsImportService>(std::move(configuration),
                                                                  std::make_shared<CurlStarsTransport>(),
                                                                  std::move(token), StarsRequestPolicy{},
                                                                  std::move(progress));
        // Captures the service by shared pointer and passes a copy to each run, so the returned
        // function may be destroyed while an import is still going.
        return [service](std::string username) { return runImport(service, std::move(username)); };
    };
    dependencies.discoverLibrary = &discoverOnWorker;
    return dependencies;
}

}  // namespace sorvane::workspace
