#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/NewestStream.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/github/ProjectStarService.h"
#include "workspace/github/ProjectStarStatus.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/LibraryIdentityBox.h"
#include "workspace/library/LibraryPhase.h"
#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/ModeRoutingCredentialStore.h"
#include "workspace/library/ReadingMemory.h"
#include "workspace/library/SettingsStore.h"
#include "workspace/library/StarsRunState.h"
#include "workspace/library/WorkspaceLibrary.h"
#include "workspace/library/WorkspaceSearchState.h"
#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/library/organization/LibraryOrganization.h"
#include "workspace/library/recommendations/RelatedRecommendation.h"
#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/media/MediaTextExtractor.h"
#include "workspace/models/media/MediaTextHit.h"
#include "workspace/search/SearchIndexActor.h"
#include "workspace/semantic/HybridSearchEngine.h"
#include "workspace/semantic/SemanticEmbeddingProviding.h"
#include "workspace/semantic/SemanticIndexActor.h"
#include "workspace/state/DocumentTextReading.h"
#include "workspace/state/IndexServiceCalls.h"
#include "workspace/state/Published.h"
#include "workspace/state/SearchHitDisplay.h"
#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceMedia.h"
#include "workspace/state/WorkspaceRoute.h"
#include "workspace/state/WorkspaceSettingsPane.h"
#include "workspace/state/WorkspaceSheet.h"
#include "workspace/state/WorkspaceStateDependencies.h"
#include "workspace/summaries/OutboundContentAuthorization.h"
#include "workspace/summaries/SummaryConfiguration.h"
#include "workspace/summaries/SummaryService.h"
#include "workspace/summaries/SummaryStatus.h"
#include "workspace/sync/SyncCredentialProviding.h"
#include "workspace/sync/SyncUIState.h"
#include "workspace/sync/WorkspaceSyncService.h"
#include "workspace/state/detail/TaskCompletion.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sorvane::workspace {

// Models pane.
class ModelServiceBridge;

/// The model of one workspace window: everything its views show (route,
/// query and filter, selection, the library and the open document, reading
/// memory and organisation, summaries, search, sync, stars and clone
/// progress) and the services behind it. Views observe the Published
/// members and call the operations; a Published member is written only
/// through its set(), so `route` always runs routeWillChange() first and
/// `summaryTexts` always runs summaryTextsDidChange() afterwards.
///
/// Confined to the main loop's thread: every member is read, written and
/// called there. Made by create() and held in a shared_ptr; the library's
/// callbacks and every task hold it weakly, so a task that finishes after
/// the window let go changes nothing. Whichever thread drops the last owner,
/// the state is destroyed on the main thread. Its destructor cancels nothing
/// and closes nothing by itself: the tasks find it gone and end.
class WorkspaceState : public std::enable_shared_from_this<WorkspaceState> {
public:
    /// Clones `remote` into `target`, answering the folder of the clone.
    using CloneExecutor = std::function<asio::awaitable<std::filesystem::path>(
        std::string remote, std::filesystem::path target, std::shared_ptr<SyncCredentialProviding> credentials)>;
    /// The recognised text and captions of one image or video file.
    using MediaCaptionProvider = std::function<asio::awaitable<std::vector<MediaTextHit>>(std::filesystem::path file)>;

    /// The queued index operation of one library file.
    enum class PendingIndexOp { upsert, remove };

    /// Builds the owned services (library model, summary service, model store,
    /// text extractor, credentials) and starts nothing: no task, no library.
    /// A new state shows the sample library on the welcome route.
    /// `credentialStore` is the persistent side of the credentials (the
    /// desktop keyring when absent); `modelRoot` is where local models live
    /// (the "LocalModels" folder of the application's data folder when
    /// absent). Cannot fail: without a data folder the summary cache keeps
    /// its entries in memory. `main` must outlive the state.
    static std::shared_ptr<WorkspaceState> create(concurrency::MainLoop& main, SettingsStore settings,
                                                  std::shared_ptr<FolderAccess> folderAccess,
                                                  WorkspaceLibrary::Configuration libraryConfiguration,
                                                  std::shared_ptr<CredentialStore> credentialStore,
                                                  CloneExecutor cloneExecutor,
                                                  std::optional<std::filesystem::path> modelRoot,
                                                  std::vector<LocalModelDescriptor> modelDescriptors,
                                                  std::shared_ptr<ProjectStarServing> projectStarService,
                                                  WorkspaceStateDependencies dependencies =
                                                      WorkspaceStateDependencies::standard());

    ~WorkspaceState();
    WorkspaceState(const WorkspaceState&) = delete;
    WorkspaceState& operator=(const WorkspaceState&) = delete;

    // ---- View state -------------------------------------------------------

    /// A new id whenever a document is opened for reading.
    std::string readingNavigationID;
    Published<WorkspaceRoute> route{WorkspaceRoute::welcome};
    Published<std::string> query;
    Published<WorkspaceMedia> media{WorkspaceMedia::all};
    Published<std::string> selectedID{"design"};
    Published<bool> usingSample{true};
    Published<std::string> folderName{"vesk-markdowns"};
    Published<std::string> folderPath{"文稿 / vesk-markdowns"};
    Published<bool> summariesVisible{true};
    Published<bool> starsImported{false};
    Published<WorkspaceSettingsPane> settingsPane{WorkspaceSettingsPane::search};
    Published<std::string> syncStatus{"已是最新"};
    /// A message for the user; the window shows each new one and clears it.
    Published<std::optional<std::string>> notice;
    Published<bool> projectSupportVisible{false};
    Published<ProjectStarStatus> projectStarStatus;
    std::shared_ptr<ProjectStarServing> projectStarService;
    concurrency::TaskHandle projectStarTask;
    Published<std::optional<WorkspaceSheet>> sheet;
    Published<std::string> settingsQuery;
    Published<bool> sortByDate{false};
    Published<bool> previewVisible{true};

    // ---- Discovery and reading --------------------------------------------

    Published<LibraryDiscovery> discovery;
    Published<bool> discoveryLoading{false};
    Published<LibraryOrganization> organization{defaultOrganization()};
    Published<std::string> selectedCollectionID{"unread"};
    Published<std::optional<std::string>> pendingLinkFragment;
    concurrency::TaskHandle discoveryTask;
    std::int64_t discoveryGeneration = 0;
    Published<ReadingMemory> readingMemory;
    Published<std::optional<ReadingPosition>> pendingReadingPosition;
    Published<std::optional<ReadingAnnotation>> annotationDraft;
    Published<std::optional<ReadingAnnotation>> recentlyRemovedAnnotation;
    Published<std::set<std::string>> unresolvedAnnotations;
    Published<std::vector<RelatedRecommendation>> recommendations;
    Published<bool> recommendationsLoading{false};
    Published<std::int64_t> recommendationRevision{0};
    Published<bool> readingNotebookPresented{false};
    std::optional<ReadingAnnotation> pendingAnnotation;
    /// Identity of the reader that is bound now.
    std::optional<std::string> readerSessionID;
    /// Installed by the bound reader.
    std::function<void()> captureReadingPosition;
    std::function<void()> requestReadingSelection;
    std::function<void(const ReadingAnnotation&)> revealReadingAnnotation;

    // ---- Library and open document ----------------------------------------

    /// The scanned library; none while no real library is loaded.
    Published<std::shared_ptr<const LibrarySnapshot>> libraryTree;
    Published<LibraryPhase> libraryPhase{LibraryPhase::idle()};
    Published<std::optional<WorkspaceDocument>> openDocument;
    Published<bool> isLoadingDocument{false};
    Published<std::optional<std::string>> openDocumentError;

    // ---- Summaries, by library file id ------------------------------------

    Published<std::map<std::string, std::string>> summaryTexts;
    Published<std::set<std::string>> staleSummaries;
    Published<std::set<std::string>> summaryWorking;
    Published<std::map<std::string, std::string>> summaryFailureTexts;
    Published<std::optional<SummaryLibraryProgress>> summaryLibraryProgress;

    // ---- Status of the services --------------------------------------------

    Published<SyncUIState> syncUI{sync_ui::Disabled{}};
    Published<std::optional<SummaryAvailability>> summaryAvailability;
    Published<WorkspaceSearchState> searchState;
    Published<std::vector<SearchHitDisplay>> searchHits;
    Published<std::int64_t> searchTotalMatched{0};
    Published<bool> searchTotalIsApproximate{false};
    Published<bool> semanticAvailable{false};
    /// The second at which the next opened video starts.
    Published<std::optional<double>> pendingVideoSecond;
    /// The file `pendingVideoSecond` belongs to: selecting any other file
    /// drops both, so a seek meant for one video never moves another.
    std::optional<std::string> pendingVideoFileID;
    Published<StarsRunState> starsRun;

    // ---- Mirrors of stored settings ----------------------------------------

    Published<bool> summaryEnabledUI{false};
    Published<bool> mediaIndexingEnabledUI{true};
    Published<bool> mediaCaptionEnabledUI{false};
    Published<bool> syncEnabledUI{false};
    Published<bool> syncAutomaticUI{false};

    // ---- Owned services (made once, never replaced) ------------------------

    std::shared_ptr<SummaryService> summaries;
    std::shared_ptr<MutableOutboundAuthorization> outboundAuthorization;
    std::shared_ptr<LibraryIdentityBox> libraryIdentity;
    std::shared_ptr<ModeRoutingCredentialStore> credentials;
    CloneExecutor cloneExecutor;
    std::shared_ptr<ModelStore> modelStore;
    std::shared_ptr<MediaTextExtractor> mediaTextExtractor;

    // ---- Indexes and search ------------------------------------------------

    std::shared_ptr<SearchIndexActor> searchIndex;
    std::optional<std::string> searchIndexRootPath;
    std::shared_ptr<SemanticIndexActor> semanticIndex;
    std::shared_ptr<HybridSearchEngine> hybridEngine;
    std::shared_ptr<SemanticEmbeddingProviding> semanticProvider;
    concurrency::TaskHandle searchTask;
    concurrency::TaskHandle indexProgressTask;
    concurrency::TaskHandle starsTask;
    MediaCaptionProvider mediaCaptionProvider;

    // ---- Library session ---------------------------------------------------

    SettingsStore settings;
    std::shared_ptr<WorkspaceLibrary> library;
    bool pendingRealPresentation = false;
    bool restoringSelection = false;
    std::optional<std::string> presentedLibraryRootPath;
    std::int64_t librarySessionGeneration = 0;
    concurrency::TaskHandle openFileTask;
    concurrency::TaskHandle summaryEventTask;
    concurrency::TaskHandle syncStatusTask;
    concurrency::TaskHandle autoSyncTask;
    std::shared_ptr<WorkspaceSyncService> syncService;
    std::optional<std::string> syncServiceRootPath;
    Published<std::string> starsUsername;

    // ---- Hooks installed by the window (each optional) ---------------------

    std::function<void()> refreshCaptionBinding;
    std::function<void(WorkspaceSettingsPane)> onSettings;
    std::function<void()> onCloseSettings;
    std::function<void(std::optional<WorkspaceSheet>)> onSheet;

    // ---- Models pane ---------------------------------------------------------

    /// The process's model service bridge, set by the application (it
    /// outlives the state); the models pane makes and releases runtimes
    /// through it. None: the pane changes only the model store.
    ModelServiceBridge* modelServiceBridge = nullptr;

    // ---- Index driver and clone state --------------------------------------

    std::int64_t syncTerminalGeneration = 0;
    std::map<std::string, concurrency::TaskHandle> searchIndexCloseTasks;
    std::map<std::string, concurrency::TaskHandle> semanticCloseTasks;
    concurrency::TaskHandle searchActivationTask;
    concurrency::TaskHandle semanticActivationTask;
    std::string semanticActivationID;
    std::int64_t semanticProviderEpoch = 0;
    concurrency::TaskHandle indexDrainTask;
    std::int64_t indexDrainGeneration = 0;
    bool indexNeedsInitialReconcile = false;
    bool semanticNeedsFullReconcile = false;
    std::map<std::string, PendingIndexOp> pendingIndexOperations;
    std::optional<std::string> currentDrainID;
    Published<std::map<WorkspaceMedia, std::int64_t>> searchKindCounts;
    Published<bool> searchKindCountsApproximate{false};
    concurrency::TaskHandle kindCountTask;
    std::string currentQueryGeneration;
    Published<bool> isCloning{false};
    concurrency::TaskHandle cloneTask;

    // ---- Observers and helpers ---------------------------------------------

    /// Runs before every write of `route`: leaving the reader asks it to
    /// capture the reading position.
    void routeWillChange(WorkspaceRoute newRoute);
    /// Runs after every write of `summaryTexts`: a different dictionary
    /// raises recommendationRevision by one.
    void summaryTextsDidChange(const std::map<std::string, std::string>& previous);
    /// The hub cache folder in the user's home ("~/.cache/huggingface/hub")
    /// when it exists and the catalog is not served from elsewhere (its
    /// first descriptor has no download address); else nothing.
    static std::optional<std::filesystem::path> existingHubCacheDirectory(
        const std::vector<LocalModelDescriptor>& descriptors);
    /// The collections a library without stored organisation starts with:
    /// unread, recently changed, GitHub stars.
    static LibraryOrganization defaultOrganization();
    /// The summary service's configuration from the stored settings; any
    /// thread.
    static SummaryServiceConfiguration summaryConfiguration(const SettingsStore& settings);
    /// Whether any task slot holds a task that has not ended, leaving out the
    /// observers of the open index's progress and of the sync status, which
    /// run as long as the library does.
    bool hasRunningTask() const;
    /// Cancels the task of every slot hasRunningTask() looks at. For the
    /// application's end: its worker pool is joined once the main loop has
    /// stopped, and work on a worker that watches its task's stop token (a
    /// whole library's discovery, the index's record building) stops there at
    /// once instead of holding the quit up until it is done.
    void cancelRunningTasks();

    const WorkspaceStateDependencies& dependencies() const { return dependencies_; }
    concurrency::MainLoop& mainLoop() const { return main_; }

    // ---- Lists, selection and navigation -----------------------------------

    /// The list of the current route, filters and order; computed on every read.
    std::vector<WorkspaceDocument> visibleDocuments() const;
    /// How many items the list would hold with `kind` in place of `media`.
    std::int64_t documentCount(WorkspaceMedia kind) const;
    /// A snapshot is loaded (also while the sample library shows).
    bool hasLibrarySnapshot() const { return libraryTree.get() != nullptr; }
    /// The document shown as selected; never absent.
    WorkspaceDocument selectedDocument() const;
    void navigate(WorkspaceRoute to);
    /// Shows the reader on `document`, or on the current selection.
    void openReader(const std::optional<WorkspaceDocument>& document = std::nullopt);
    /// Starts a search from the search field, onboarding or a preview screen.
    void beginSearch(const std::optional<std::string>& text = std::nullopt);
    void selectDocument(const WorkspaceDocument& document);
    /// Selects and opens `file` when it is the current snapshot's value for
    /// its id and the snapshot is the current library; otherwise nothing.
    /// `fromHistory` when the reading history moves, so no visit is recorded.
    void selectLibraryFile(const LibraryFile& file, bool fromHistory);
    void openSearchHit(const SearchHitDisplay& hit);
    /// The list item of `file` with its summary and no text.
    WorkspaceDocument libraryDocument(const LibraryFile& file) const;
    /// The relative folder prefixes (each ending in "/") of the GitHub stars
    /// folder inside the library.
    std::vector<std::string> starsFolderPrefixes() const;
    /// Runs the current query against the open index.
    void runSearch();

    // ---- Open document ------------------------------------------------------

    /// The document of `file` with `markdown` as its text and its current summary.
    WorkspaceDocument makeDocument(const LibraryFile& file, std::string markdown) const;
    /// Shows `file` in the reader and, for a document of allowed size,
    /// starts loading its text on a worker.
    void openLibraryFile(const LibraryFile& file);
    /// Reads a document's text (see the free function); blocking, any thread.
    static DocumentTextRead readDocumentText(const std::filesystem::path& url) { return workspace::readDocumentText(url); }
    /// Applies a finished read of `file`, unless the read was cancelled, the
    /// selection or the library root changed, or the sample library shows.
    void finishDocumentLoad(const LibraryFile& file, const std::optional<std::filesystem::path>& rootURL,
                            const std::stop_token& stop, DocumentTextRead result);

    // ---- Sample library and preview screens --------------------------------

    void showSampleLibrary();
    /// Opens the preview screen of a one-letter code ("H", "A", ...); any
    /// other code only enters the sample library.
    void showPreviewScreen(const std::string& code);
    void showStars();
    /// Puts the demonstration conflict task on the clipboard.
    void copyDemoSyncAgentTask();

    // ---- Library presentation ----------------------------------------------

    /// Takes a new snapshot of the library and its differences from the last.
    void applyLibrarySnapshot(const std::shared_ptr<const LibrarySnapshot>& snapshot,
                              const std::vector<LibraryDiffEvent>& events);

    // ---- Reading session ------------------------------------------------------

    /// The loaded snapshot is the library of the current identity (false in
    /// the sample library and without a snapshot).
    bool hasCurrentLibrarySession() const;
    /// The lexically normal path of the current library's root, when the
    /// loaded snapshot is that library.
    std::optional<std::string> currentLibraryRootPath() const;
    /// Before a library file opens: leaves the previous reading session and
    /// records a visit of `fileID` unless the history is moving.
    void beginReadingSession(const std::string& fileID, bool fromHistory);
    void resetReadingSession();
    void resetDiscovery();
    void startDiscovery(const LibrarySnapshot& snapshot);

    // ---- Library presentation, settings and credentials, summary, sync, stars and clone driving ----

    /// Lets the user pick a folder and opens it as the library.
    void chooseLibraryFolder();
    /// The open-folder steps shared by the chooser, the launch option and a
    /// finished clone: forget the library, then open `folder` for presentation.
    void openFolderAsLibrary(const std::filesystem::path& folder);
    /// At launch: restores the view options and reopens the saved folder.
    bool restoreSession();
    /// Makes `root` the current library and starts its services.
    void activateLibrary(const std::filesystem::path& root);
    static bool isSummarizableDocument(const std::string& fileID, const LibrarySnapshot& snapshot);
    /// Forgets everything tied to the current library; the only place the
    /// library session generation grows.
    void resetLibrarySession();

    void setSummariesVisible(bool visible);
    void setPreviewVisible(bool visible);
    void setSortByDate(bool byDate);
    void setMediaIndexingEnabled(bool enabled);
    void setMediaCaptionEnabled(bool enabled);
    /// Queues every library file for indexing again.
    void reindexAllFiles();
    void setSummaryEnabled(bool enabled);
    void setSummaryProvider(SettingsStore::SummaryProviderChoice choice);
    void saveSummaryEndpoint(const std::string& baseURL, const std::string& model);
    void setOutboundAuthorized(bool authorized);
    void saveSummaryPreferences(const std::string& language, std::int64_t lengthLower, std::int64_t lengthUpper);
    /// Switches where all three secrets live. Entering session mode deletes
    /// the three persistent items; the report names them, so the panes call
    /// this only after the user confirmed.
    CredentialWipeReport setSummaryCredentialMode(SettingsStore::CredentialMode mode);
    /// Whether a non-empty secret is stored, as last read from the store (a
    /// keyring read blocks): read again on save, delete, mode change and
    /// refreshCredentialPresence().
    bool hasSummaryAPIKey() const { return credentialPresence_.summaryAPIKey; }
    bool hasSyncToken() const { return credentialPresence_.syncToken; }
    bool hasStarsToken() const { return credentialPresence_.starsToken; }
    void refreshCredentialPresence();
    /// Each answers nothing on success, else the text to show.
    std::optional<std::string> saveSummaryAPIKey(const std::string& entered);
    std::optional<std::string> saveSyncToken(const std::string& entered);
    std::optional<std::string> saveStarsToken(const std::string& entered);
    std::optional<std::string> deleteSummaryAPIKey();
    /// Copies the stored settings into the published mirrors and starts the
    /// summary event loop.
    void loadStoredSettings();

    void applySummaryEvent(const SummaryProgressEvent& event);
    /// Applies the events in order, as applySummaryEvent() one by one would,
    /// with at most one write of each published value.
    void applySummaryEvents(const std::vector<SummaryProgressEvent>& events);
    /// After the event stream dropped events: takes the service's present
    /// statuses and cached summaries of the current library, so no mark or
    /// text stays as a lost event left it. The events still waiting in the
    /// stream were sent after the ones dropped and are applied afterwards.
    static asio::awaitable<void> catchUpSummaries(std::weak_ptr<WorkspaceState> weak,
                                                  std::shared_ptr<SummaryService> service);
    void applySummarySnapshot(const std::unordered_map<SummaryDocument, SummaryStatus>& statuses,
                              const std::vector<DocumentSummary>& records);
    std::optional<std::string> currentLibraryRelativePath(const SummaryDocument& document) const;
    void refreshOpenDocumentSummary();
    void refreshSummaryLibraryProgress(const std::string& libraryID);
    void refreshSummaryAvailability();
    void loadCachedSummaries(const std::string& libraryID);
    void summarizeLibrary();
    void requestDocumentSummary(const std::optional<std::string>& relativePath);
    void regenerateOpenDocumentSummary();
    void cancelOpenDocumentSummary();

    void configureSync(const std::filesystem::path& root);
    void tearDownSync();
    SyncServiceConfiguration makeSyncConfiguration(const std::filesystem::path& root) const;
    void reconfigureSync();
    void refreshSyncStatus();
    void scheduleAutomaticSync();
    void syncNow();
    /// Asks the current service to cancel its run.
    void cancelSync();
    void setSyncEnabled(bool enabled);
    /// Stores the three texts; a remote address holding a password is not
    /// stored (the remote is then absent).
    void saveSyncSettings(const std::string& remote, const std::string& identityName,
                          const std::string& identityEmail);
    std::optional<SyncPause> syncPause() const;
    void copySyncAgentTask();
    void applySyncOutcome(const SyncOutcome& outcome);
    void applySyncEvent(const SyncEvent& event, const std::string& path, std::int64_t generation);

    // ---- Project support prompt --------------------------------------------

    /// Checks through `projectStarService` who is logged in and whether that
    /// account starred the project. `force` shows the prompt at once and
    /// checks even after it was dismissed; an unforced check shows it only
    /// for an account that has not starred yet. Ignored while a check or a
    /// star runs (a forced one still shows the prompt).
    void refreshProjectStar(bool force);
    /// Stars the project for the account last shown, when that account has
    /// not starred yet and nothing runs.
    void starProject();
    /// Hides the prompt and keeps it from showing by itself again.
    void dismissProjectSupport();

    void startStarsImport(const std::string& username, const std::filesystem::path& destination);
    void cancelStarsImport(bool silently);
    void updateStars();
    void setStarsUsername(const std::string& name);
    void applyStarsImportEvent(const StarsImportEvent& event, std::int64_t generation);
    /// The GitHub page of the imported note `documentID`; nothing when none is found.
    asio::awaitable<std::optional<std::string>> openStarredRepository(std::string documentID);

    /// Clones `remote` into `destination` and opens the clone as the library.
    void cloneRemote(const std::string& remote, const std::filesystem::path& destination);
    void reportCloneFailure(const std::string& message, std::int64_t generation);
    /// The id of the newest clone; only that clone's end clears isCloning.
    std::int64_t currentCloneIDForTask() const { return currentCloneID_; }


    // ---- Index driver: index lifecycle, drain, queries, recommendations ----

    /// Tears the indexes down, then opens the full-text index of `rootPath`
    /// once an earlier close of the same root has ended; the open index
    /// queues every library file for a full reconcile.
    void openSearchIndex(const std::string& rootPath);
    /// Stops the drain, the queries and the activations, closes both indexes
    /// in the background (the next open of their root waits for that) and
    /// publishes empty results with the search idle.
    void tearDownIndexes();
    /// Shows the write progress of `index` as `searchState` while it stays
    /// the index of `rootPath` in this library session.
    void observeSearchIndexProgress(const std::shared_ptr<SearchIndexActor>& index, const std::string& rootPath);
    /// Opens the semantic index of `rootPath` for the current provider (none:
    /// nothing opens) and, with the full-text index open, installs it with
    /// the engine over both and asks the drain for a full semantic pass.
    void activateSemanticIndex(const std::string& rootPath);
    /// After `semanticProvider` changed: closes the semantic index and opens
    /// one for the new provider.
    void resetSemanticProvider();
    /// Queues library files (ids) for writing and removal, the later of two
    /// operations on one id winning (removals after upserts), optionally with
    /// a full reconcile, and starts the drain. Nothing without an open index
    /// and a library snapshot.
    void enqueueIndexChanges(const std::vector<std::string>& upserts, const std::vector<std::string>& removals,
                             bool reconcile);
    /// Starts the drain unless one runs (which then takes the new work).
    void startIndexDrain();
    /// The folder the index files live under: the user's data folder.
    static std::filesystem::path applicationSupportDirectory();
    /// The passes of the drain `drainID` until no work is left or it is no
    /// longer current; frees the drain's slots at its end.
    asio::awaitable<void> drainIndexOperations(std::string drainID, std::stop_token stop);
    /// Whether a drain pass over `index` may still write: not stopped, still
    /// the current drain, same library session, same index and root.
    bool isIndexDrainCurrent(const std::shared_ptr<SearchIndexActor>& index, std::int64_t generation,
                             const std::string& rootPath, const std::string& drainID, const std::stop_token& stop) const;
    /// Frees the drain slots when they still name `drainID`.
    void finishIndexDrain(const std::string& drainID);
    /// Counts the current query's matches per media kind, one query per kind.
    void refreshSearchKindCounts();
    /// How many records match `query` with the kind filter (count, approximate);
    /// (0, false) when no index can answer.
    asio::awaitable<std::pair<std::int64_t, bool>> countSearchMatches(std::string query,
                                                                      std::optional<std::set<SearchRecordKind>> kinds);
    /// The library files inside the stars folder.
    std::int64_t starredFileCount() const;
    /// The row of `searchHits` that is selected, if any.
    std::optional<SearchHitDisplay> selectedSearchHit() const;
    /// Fills `recommendations` for the open document `documentID`: first from
    /// links, tags and terms, then merged with the semantic neighbours; each
    /// result only while the same document of the same library shows and
    /// neither discovery nor summaries changed. `stop` is the caller's.
    asio::awaitable<void> loadRecommendations(std::string documentID, std::stop_token stop = {});
    /// Ends of the recorded close tasks, by root path; an entry goes when its
    /// close ends.
    std::map<std::string, std::shared_ptr<detail::TaskCompletion>> searchIndexCloseEnds;
    /// The end of the newest open of each root, for a later open of that root.
    std::map<std::string, std::shared_ptr<detail::TaskCompletion>> searchIndexOpenEnds;
    std::map<std::string, std::shared_ptr<detail::TaskCompletion>> semanticCloseEnds;

    // ---- Discovery, organisation and reading memory ------------------------

    /// The status set by hand, else the note's front-matter status, else
    /// unread. Also in the sample library.
    ReadingStatus readingStatus(std::string_view fileID) const;
    /// Stores `status` for a file of the current library and saves.
    void setReadingStatus(ReadingStatus status, const std::string& fileID);
    /// Writes `organization` under the current library's key.
    void saveOrganization();
    /// Shows the collections, selecting `id` when given.
    void selectCollection(const std::optional<std::string>& id);
    std::optional<SmartCollection> selectedCollection() const;
    /// Stores `collection` (name trimmed; a blank name stores nothing),
    /// selects it and saves.
    void saveCollection(SmartCollection collection);
    void deleteCollection(const std::string& id);
    /// The files of the discovered notes that `collection` holds, in its order.
    std::vector<LibraryFile> collectionFiles(const SmartCollection& collection) const;
    /// Opens a library file from a link, keeping `fragment` for the reader;
    /// a file that is gone sets a notice.
    void openLinkTarget(const std::string& fileID, const std::optional<std::string>& fragment);
    /// The library file a link of `sourceID` points at, when exactly one.
    std::optional<std::string> resolveNoteLink(std::string_view target, std::string_view sourceID, bool wiki) const;
    /// The organisation stored for the library at `rootPath`; the default
    /// one when none is stored or it does not decode.
    LibraryOrganization storedOrganization(const std::string& rootPath) const;
    /// The reading memory stored for the library at `rootPath`, its cursor
    /// clamped; an empty memory when none is stored or it does not decode.
    ReadingMemory storedReadingMemory(const std::string& rootPath) const;
    /// The reader of `root` reports its position in `fileID`; saves when it
    /// changed.
    void recordReadingPosition(const std::string& fileID, const std::string& root, double offset, double maximum);
    /// Whether a visit of an existing file lies `step` (-1 or +1) away.
    bool canMoveInReadingHistory(int step) const;
    void moveInReadingHistory(int step);
    /// The newest visit of each existing file, newest first, at most 20.
    std::vector<ReadingVisit> recentReadingVisits() const;
    /// Makes `annotationDraft` from a page selection in the shown document.
    void beginAnnotation(const TextAnchor& anchor, const std::string& fileID, const std::string& root);
    /// Commits the draft with the note of `edited`; false, and the draft
    /// stays, when any check fails.
    bool saveAnnotationDraft(const ReadingAnnotation& edited, const std::string& root);
    /// Deletes the annotation, keeping it for one undo.
    void removeAnnotation(const ReadingAnnotation& annotation);
    void undoRemoveAnnotation();
    /// Opens the annotation's file and reveals it once rendered, or tells
    /// the user the file is gone.
    void openAnnotation(const ReadingAnnotation& annotation);

private:
    WorkspaceState(concurrency::MainLoop& main, SettingsStore settings, std::shared_ptr<FolderAccess> folderAccess,
                   WorkspaceLibrary::Configuration libraryConfiguration,
                   std::shared_ptr<CredentialStore> credentialStore, CloneExecutor cloneExecutor,
                   std::optional<std::filesystem::path> modelRoot, std::vector<LocalModelDescriptor> modelDescriptors,
                   std::shared_ptr<ProjectStarServing> projectStarService, WorkspaceStateDependencies dependencies);

    void installLibraryHandlers();
    void setRoute(WorkspaceRoute to) { route.set(to); }
    std::optional<LibraryFile> fallbackFile() const;
    void enterSnapshotLabels();
    void dropPendingVideoUnlessFor(const std::string& fileID);
    void saveReadingMemory();

    // Library presentation, settings, summary, sync, stars and clone driving.
    struct CredentialPresence {
        bool summaryAPIKey = false;
        bool syncToken = false;
        bool starsToken = false;
    };
    CredentialPresence credentialPresence_;
    std::int64_t currentCloneID_ = 0;
    // Service calls started without a stored handle that have not ended yet.
    std::shared_ptr<int> unheldTasks_ = std::make_shared<int>(0);
    // Each finished when its task has ended, so the next start can wait for it.
    std::shared_ptr<concurrency::NewestStream<int>> cloneTaskEnded_;
    std::shared_ptr<concurrency::NewestStream<int>> starsTaskEnded_;
    void storeLibraryDocument(const std::string& prefix, const std::string& rootPath, const std::string& json);
    std::optional<std::string> storedLibraryDocument(const std::string& prefix, const std::string& rootPath);
    std::optional<std::string> saveCredential(const CredentialKey& key, const std::string& entered,
                                              std::string_view blankAnswer);
    void setSheetClosedIfConflict();

    concurrency::MainLoop& main_;
    std::thread::id mainThread_;
    WorkspaceStateDependencies dependencies_;
};

}  // namespace sorvane::workspace
