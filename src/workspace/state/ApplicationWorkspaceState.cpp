/*
 * Assembles the workspace state the application runs with, from the platform's services and the
 * caller's options. createApplicationWorkspaceState fills in defaults, picks the model descriptors
 * and creates the state, then wraps it in model services. activateReadyModels is a separate later
 * step that hands those services to the model bridge, if there is one.
 */
#include "workspace/state/ApplicationWorkspaceState.h"

#include "platform/concurrency/BootTimeClock.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Logger.h"
#include "workspace/github/ProjectStarService.h"
#include "workspace/library/FolderAccess.h"
#include "workspace/library/GioFileChangeWatch.h"
#include "workspace/library/KeychainCredentialStore.h"
#include "workspace/library/SettingsStore.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/models/bridge/ModelServiceBridge.h"
#include "workspace/sync/WorkspaceRepoCloner.h"

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr double kCloneTimeLimitSeconds = 300;

// Built on first use, so it doesn't depend on the order in which static objects are initialised.
const platform::Logger& logger()
{
    static const platform::Logger log{platform::appSubsystem(), "workspace"};
    return log;
}

// Adds the time limit and forwards the rest, giving the three-argument function that
// WorkspaceState::create receives below.
asio::awaitable<fs::path> cloneWithGit(std::string remote, fs::path target,
                                       std::shared_ptr<SyncCredentialProviding> credentials)
{
    co_return co_await WorkspaceRepoCloner::clone(std::move(remote), std::move(target), std::move(credentials),
                                                  kCloneTimeLimitSeconds);
}

}  // namespace

// A catalog that failed to load is logged and yields an empty list, so the workspace still starts,
// only without local models.
std::vector<LocalModelDescriptor> applicationModelDescriptors(const std::optional<ModelAcceptance>& acceptance)
{
    const auto& catalog = sharedLocalModelCatalog();
    if (const auto* error = std::get_if<LocalModelCatalogError>(&catalog)) {
        logger().error("no local models: {}", error->message);
        return {};
    }
    auto descriptors = std::get<LocalModelCatalog>(catalog).descriptors();
    // Only an absolute address moves the downloads; an empty or relative one
    // leaves the catalog's own.
    const auto& base = acceptance ? acceptance->downloadBaseURL : std::string();
    const auto scheme = base.find("://");
    if (scheme != std::string::npos && scheme > 0 && scheme + 3 < base.size()) {
        for (auto& descriptor : descriptors) descriptor.downloadBaseURL = base;
    }
    return descriptors;
}

ApplicationWorkspaceState createApplicationWorkspaceState(concurrency::GLibMainLoop& main,
                                                          ApplicationWorkspaceStateOptions options)
{
    WorkspaceStateDependencies dependencies = WorkspaceStateDependencies::standard();
    // The picker and pasteboard replace the standard ones unconditionally, even when the option is
    // empty, unlike watchFile and defaults, which fall back below.
    dependencies.folderPicker = std::move(options.folderPicker);
    dependencies.pasteboard = std::move(options.pasteboard);
    dependencies.continuousClock = std::make_shared<concurrency::BootTimeClock>(main.context());

    if (!options.watchFile) options.watchFile = GioFileChangeWatch::function();
    // Stays empty without a model acceptance, leaving WorkspaceState::create without a models
    // directory.
    std::optional<fs::path> modelRoot;
    if (options.modelAcceptance) modelRoot = options.modelAcceptance->modelsDirectory;

    auto defaults = options.defaults ? options.defaults : platform::openDefaultsDomain(platform::kApplicationDefaultsDomain);

    ApplicationWorkspaceState made;
    made.state = WorkspaceState::create(
        main, SettingsStore(std::move(defaults)),
        std::make_shared<FolderAccess>(), WorkspaceLibrary::Configuration::standard(std::move(options.watchFile)),
        std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::Accessibility::whenUnlockedThisDeviceOnly),
        &cloneWithGit, std::move(modelRoot), applicationModelDescriptors(options.modelAcceptance),
        std::make_shared<ProjectStarService>(ProjectStarService::defaultCommand(main.clock())),
        std::move(dependencies));
    // Wraps the finished state, so it can only be made after the create call.
    made.modelServices = std::make_shared<WorkspaceStateModelServices>(made.state);
    made.modelBridge = options.modelBridge;
    return made;
}

// Does nothing without a bridge. With one, modelServices must be set, because it is dereferenced
// here; createApplicationWorkspaceState always sets it.
void ApplicationWorkspaceState::activateReadyModels()
{
    if (!modelBridge) return;
    modelBridge->activateReadyRuntimes(*modelServices);
    modelBridge->bindCaptionRefresh(modelServices);
}

}  // namespace sorvane::workspace
