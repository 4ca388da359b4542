/*
 * Builds the workspace state with its services, ties the library's callbacks to it, and reports
 * and cancels its running work. create() puts the new object under a shared_ptr whose deleter goes
 * back to the creating thread, and only then installs the library handlers, which need a weak
 * reference to it. The constructor hooks up the write observers first and then makes the services
 * in order of need: the identity box, the outbound authorization and the credential router exist
 * before the summary service that shares them. hasRunningTask() and cancelRunningTasks() walk the
 * same list of task slots, so a slot missing there is neither reported nor cancelled.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/paths/XdgPaths.h"
#include "workspace/library/KeychainCredentialStore.h"
#include "workspace/models/ModelStoreFolders.h"
#include "workspace/summaries/CurlSummaryTransport.h"
#include "workspace/summaries/FileSystemSummaryDocumentSource.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"
#include "workspace/summaries/SummaryCacheStore.h"
#include "workspace/summaries/SummaryTimestamp.h"
#include "workspace/state/detail/WorkspaceUUID.h"

#include <array>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

// Destroys the state on the main thread, whichever thread lets it go last.
struct MainThreadRelease {
    // Not owned. The deleter may post through it, so the loop has to outlive the last owner of the
    // state.
    concurrency::MainLoop* main;
    std::thread::id mainThread;

    void operator()(WorkspaceState* state) const
    {
        // On the main thread the state is gone as soon as the last owner lets go. From another
        // thread it lives on until the loop runs the posted job, but weak references have already
        // expired by then, so a callback that locks one in between gets null and does nothing.
        if (std::this_thread::get_id() == mainThread) {
            delete state;
            return;
        }
        main->post(concurrency::MainJob([state] { delete state; }));
    }
};

// A collection that filters nothing by age and lists newest first; defaultOrganization() then sets
// the one field that sets each collection apart.
SmartCollection collection(std::string id, std::string name)
{
    SmartCollection made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.recentDays = 0;
    made.newestFirst = true;
    return made;
}

fs::path modelStoreRoot(const std::optional<fs::path>& modelRoot)
{
    // An explicit root wins over the default one, and the path below is reached only when neither
    // exists.
    if (modelRoot) return *modelRoot;
    if (auto root = defaultModelStoreRoot()) return *root;
    // No data folder could be made: the store then finds nothing installed
    // and fails its installs with the folder's own error.
    return platform::dataHome() / "sorvane" / "LocalModels";
}

}  // namespace

std::shared_ptr<WorkspaceState> WorkspaceState::create(
    concurrency::MainLoop& main, SettingsStore settings, std::shared_ptr<FolderAccess> folderAccess,
    WorkspaceLibrary::Configuration libraryConfiguration, std::shared_ptr<CredentialStore> credentialStore,
    CloneExecutor cloneExecutor, std::optional<fs::path> modelRoot, std::vector<LocalModelDescriptor> modelDescriptors,
    std::shared_ptr<ProjectStarServing> projectStarService, WorkspaceStateDependencies dependencies)
{
    // The constructor is private and the deleter is custom, so std::make_shared cannot be used.
    // The thread calling here is recorded as the main thread, both in the deleter and in the
    // state, so create() must run on the loop's thread.
    std::shared_ptr<WorkspaceState> state(
        new WorkspaceState(main, std::move(settings), std::move(folderAccess), std::move(libraryConfiguration),
                           std::move(credentialStore), std::move(cloneExecutor), std::move(modelRoot),
                           std::move(modelDescriptors), std::move(projectStarService), std::move(dependencies)),
        MainThreadRelease{&main, std::this_thread::get_id()});
    // Not part of the constructor: weak_from_this() stays empty until a shared_ptr owns the
    // object, and handlers made earlier would never reach the state.
    state->installLibraryHandlers();
    return state;
}

WorkspaceState::WorkspaceState(concurrency::MainLoop& main, SettingsStore settingsStore,
                               std::shared_ptr<FolderAccess> folderAccess,
                               WorkspaceLibrary::Configuration libraryConfiguration,
                               std::shared_ptr<CredentialStore> credentialStore, CloneExecutor clone,
                               std::optional<fs::path> modelRoot, std::vector<LocalModelDescriptor> modelDescriptors,
                               std::shared_ptr<ProjectStarServing> starService, WorkspaceStateDependencies dependencies)
    : readingNavigationID(detail::newUUID()),
      projectStarService(std::move(starService)),
      settings(std::move(settingsStore)),
      semanticActivationID(detail::newUUID()),
      currentQueryGeneration(detail::newUUID()),
      main_(main),
      mainThread_(std::this_thread::get_id()),
      dependencies_(std::move(dependencies))
{
    // A plain `this` is enough here, since the observed values are members of this same object.
    route.observeWrites([this](const WorkspaceRoute& next) { routeWillChange(next); });
    summaryTexts.observeWrites({}, [this](const std::map<std::string, std::string>& previous) {
        summaryTextsDidChange(previous);
    });

    mediaTextExtractor = std::make_shared<MediaTextExtractor>();
    // Reads the member `settings`: the parameter settingsStore was already moved from in the
    // initializer list.
    library = WorkspaceLibrary::create(main, settings, std::move(folderAccess), std::move(libraryConfiguration));
    libraryIdentity = std::make_shared<LibraryIdentityBox>();
    outboundAuthorization = std::make_shared<MutableOutboundAuthorization>(settings.summaryOutboundAuthorized());
    if (!credentialStore) {
        credentialStore =
            std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::Accessibility::whenUnlockedThisDeviceOnly);
    }
    credentials = std::make_shared<ModeRoutingCredentialStore>(std::move(credentialStore), settings.summaryCredentialMode());
    cloneExecutor = std::move(clone);

    // Has to come before the next statement, which moves modelDescriptors away.
    auto seedRoot = existingHubCacheDirectory(modelDescriptors);
    modelStore = ModelStore::create(main, modelStoreRoot(modelRoot), std::move(seedRoot), std::move(modelDescriptors));

    SummaryService::Dependencies services;
    services.cache = std::make_shared<SummaryCacheStore>(SummaryCacheStore::defaultDirectory());
    // Holds the identity box weakly and not the state, so the summary service keeps neither alive;
    // once the box is gone, a library has no root.
    services.documentSource = std::make_shared<FileSystemSummaryDocumentSource>(
        [identity = std::weak_ptr<LibraryIdentityBox>(libraryIdentity)](std::string_view libraryID)
            -> std::optional<fs::path> {
            auto box = identity.lock();
            return box ? box->rootURL(libraryID) : std::nullopt;
        });
    services.outboundAuthorization = outboundAuthorization;
    services.credentialStore = credentials;
    services.remoteTransport = std::make_shared<CurlSummaryTransport>();
    services.localRuntimeRegistry = &LocalSummaryRuntimeRegistry::shared();
    // Builds the configuration anew on each call from the captured defaults instead of fixing it
    // at construction, and does not touch the state.
    services.configuration = [box = DefaultsBox{settings.defaults()}] {
        return summaryConfiguration(SettingsStore(box.defaults));
    };
    services.clock = [] { return SummaryTimestamp::now(); };
    summaries = std::make_shared<SummaryService>(std::move(services));
}

WorkspaceState::~WorkspaceState() = default;

void WorkspaceState::installLibraryHandlers()
{
    // The state owns the library and the library owns these callbacks, so a strong pointer in them
    // would form a cycle and the state would never be destroyed.
    const std::weak_ptr<WorkspaceState> weak = weak_from_this();
    library->onSnapshot = [weak](const std::shared_ptr<const LibrarySnapshot>& snapshot,
                                 const std::vector<LibraryDiffEvent>& events) {
        if (auto state = weak.lock()) state->applyLibrarySnapshot(snapshot, events);
    };
    library->onPhase = [weak](const LibraryPhase& phase) {
        if (auto state = weak.lock()) state->libraryPhase.set(phase);
    };
    library->onOpenFileChanged = [weak](const LibraryFile& file) {
        if (auto state = weak.lock()) state->openLibraryFile(file);
    };
    // Folders the library cannot watch (the system's watch limit, say) only
    // change on a refresh: the user is told once per folder walk.
    library->onObserverProblem = [weak](const std::string& message) {
        if (auto state = weak.lock()) state->notice.set(message);
    };
}

void WorkspaceState::routeWillChange(WorkspaceRoute newRoute)
{
    // route still holds the old value here, because this runs before the write. Going from reader
    // to reader captures nothing, and the hook is empty while no reader has installed it.
    if (route.get() == WorkspaceRoute::reader && newRoute != WorkspaceRoute::reader && captureReadingPosition) {
        captureReadingPosition();
    }
}

void WorkspaceState::summaryTextsDidChange(const std::map<std::string, std::string>& previous)
{
    // One write counts once however many entries differ: revision 4 becomes 5 after a batch of ten
    // new summaries, and stays 4 when an equal map is written.
    if (summaryTexts.get() != previous) recommendationRevision.set(recommendationRevision.get() + 1);
}

std::optional<fs::path> WorkspaceState::existingHubCacheDirectory(const std::vector<LocalModelDescriptor>& descriptors)
{
    // Only the first descriptor decides for the whole catalog; an empty catalog goes on to the
    // folder check.
    if (!descriptors.empty() && descriptors.front().downloadBaseURL) return std::nullopt;
    const fs::path candidate = platform::homeDirectory() / ".cache" / "huggingface" / "hub";
    std::error_code error;
    // The link itself is examined, not its target, so a symlink at this path counts as existing
    // even if it dangles. Any other error, such as a denied parent folder, counts as absent.
    if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found || error) return std::nullopt;
    return candidate;
}

LibraryOrganization WorkspaceState::defaultOrganization()
{
    LibraryOrganization organization;
    // The id must stay "unread": selectedCollectionID starts with that value.
    auto unread = collection("unread", "待读");
    unread.status = "待读";
    auto recent = collection("recent", "最近更新");
    recent.recentDays = 7;
    auto github = collection("github", "GitHub 收藏");
    github.folder = "GitHub Stars";
    organization.collections = {std::move(unread), std::move(recent), std::move(github)};
    return organization;
}

namespace {

// The task slots of work that ends. The index progress and sync status
// observers live as long as the library's index and sync service.
template <class State>
auto endingTasks(State& state)
{
    // State is deduced as const or not, so the const query and the cancelling method share this
    // list. A new slot for work that ends belongs here.
    return std::array{&state.projectStarTask, &state.discoveryTask, &state.searchTask, &state.starsTask,
                      &state.openFileTask, &state.summaryEventTask, &state.autoSyncTask, &state.searchActivationTask,
                      &state.semanticActivationTask, &state.indexDrainTask, &state.kindCountTask, &state.cloneTask};
}

}  // namespace

bool WorkspaceState::hasRunningTask() const
{
    for (const auto* task : endingTasks(*this)) {
        if (task->isRunning()) return true;
    }
    // Service calls of the library session, summaries and sync that no slot holds.
    if (*unheldTasks_ > 0) return true;
    // An open cancelled by a teardown still finishes its worker call.
    if (!searchIndexOpenEnds.empty()) return true;
    // Asks each handle instead of testing the maps for emptiness, so an entry whose close has
    // already ended does not count as running.
    for (const auto* tasks : {&searchIndexCloseTasks, &semanticCloseTasks}) {
        for (const auto& [root, task] : *tasks) {
            if (task.isRunning()) return true;
        }
    }
    return false;
}

void WorkspaceState::cancelRunningTasks()
{
    // Only requests the end and waits for nothing. Index closes and calls without a slot are left
    // to finish, so hasRunningTask() can still answer true right after this.
    for (const auto* task : endingTasks(*this)) task->cancel();
}

}  // namespace sorvane::workspace
