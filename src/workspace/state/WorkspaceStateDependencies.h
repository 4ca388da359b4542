#pragma once

#include "platform/concurrency/Clock.h"
#include "workspace/github/GitHubStarsImportService.h"
#include "workspace/github/StarsImportValues.h"
#include "workspace/github/StarsTokenProvider.h"
#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchIndexActor.h"
#include "workspace/search/SearchResult.h"
#include "workspace/semantic/HybridSearchEngine.h"
#include "workspace/semantic/SemanticError.h"
#include "workspace/semantic/SemanticIndexActor.h"
#include "workspace/state/DocumentTextReading.h"
#include "workspace/state/FolderPicker.h"
#include "workspace/state/IndexServiceCalls.h"
#include "workspace/state/Pasteboard.h"
#include "workspace/sync/SyncEvents.h"
#include "workspace/sync/SyncServiceConfiguration.h"
#include "workspace/sync/WorkspaceSyncService.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace sorvane::workspace {

/// How the workspace state makes the services it starts and stops while it
/// runs, and the desktop ports it writes to. standard() gives the real
/// services; a test replaces one factory to record, hold or fail its calls.
/// Factories are called on the main thread; what they return is awaited
/// there.
struct WorkspaceStateDependencies {
    using SearchIndexResult = SearchResult<std::shared_ptr<SearchIndexActor>, SearchOpenError>;
    using SemanticIndexResult = SemanticResult<std::shared_ptr<SemanticIndexActor>>;
    using DocumentReader = std::function<asio::awaitable<DocumentTextRead>(std::filesystem::path url)>;
    using StarsImportRun = std::function<asio::awaitable<StarsImportReport>(std::string username)>;

    /// Reads the text of the document the reader opens, away from the main thread.
    DocumentReader readDocument;
    /// Opens the full-text index of `libraryID` under `databaseDirectory`.
    std::function<asio::awaitable<SearchIndexResult>(std::filesystem::path databaseDirectory, std::string libraryID)>
        openSearchIndex;
    /// Makes the semantic index of `libraryID` for `provider`.
    std::function<asio::awaitable<SemanticIndexResult>(std::filesystem::path databaseDirectory, std::string libraryID,
                                                       SemanticIndexActor::Provider provider)>
        makeSemanticIndex;
    /// Fuses the two indexes' results.
    std::function<std::shared_ptr<HybridSearchEngine>(std::shared_ptr<SearchIndexActor> keyword,
                                                      std::shared_ptr<SemanticIndexActor> semantic)>
        makeHybridEngine;
    /// The git sync service of one configuration, reporting to `sink`.
    std::function<std::shared_ptr<WorkspaceSyncService>(SyncServiceConfiguration configuration,
                                                        std::shared_ptr<SyncEventSink> sink)>
        makeSyncService;
    /// One stars import into `configuration`'s folder: the returned function
    /// runs it for a user name, calling `progress` from any thread.
    std::function<StarsImportRun(StarsImportConfiguration configuration, std::shared_ptr<StarsTokenProvider> token,
                                 GitHubStarsImportService::Progress progress)>
        makeStarsImport;
    /// The clipboard; none: copies go nowhere.
    std::shared_ptr<Pasteboard> pasteboard;
    /// The folder chooser; none: choosing a folder answers nothing.
    std::shared_ptr<FolderPicker> folderPicker;

    // ---- Index driver ------------------------------------------------------

    /// The calls made on the open indexes and the engine.
    IndexServiceCalls indexCalls = IndexServiceCalls::direct();

    // ---- Discovery ----------------------------------------------------------

    using LibraryDiscoverer = std::function<asio::awaitable<LibraryDiscovery>(
        std::shared_ptr<const LibrarySnapshot> snapshot, LibraryNoteMap previous, std::stop_token stop)>;
    /// Computes the notes and link graph of a snapshot away from the main
    /// thread, reusing the unchanged notes of `previous`.
    LibraryDiscoverer discoverLibrary;

    // ---- Platform adapters ----------------------------------------------------

    /// The clock the automatic sync waits on; it should count the time the
    /// machine sleeps. None: the main loop's clock.
    std::shared_ptr<concurrency::Clock> continuousClock;

    /// The real services: documents read on the shared pool, the index actors on the shared pool (the full-text
    /// index is opened on a worker, never on the main thread), the sync
    /// service with the system's git, the stars import over libcurl with the
    /// standard request policy. No ports.
    static WorkspaceStateDependencies standard();
};

}  // namespace sorvane::workspace
