/*
 * Passes the models pane's requests on to the workspace state, its model store and its optional
 * model service bridge. Installing, pausing and deleting go straight to the store, while starting
 * or dropping a runtime goes through the bridge and does nothing when the bridge is null. The
 * object caches no model state; each query reads the store again.
 */
#include "workspace/ui/settings/model/WorkspaceModelPaneServices.h"

#include "workspace/models/bridge/ModelServiceBridge.h"

namespace sorvane::workspace {

// state_ is declared before bridged_, so the copy is taken before the move. With the members the
// other way round, state_ would copy an emptied pointer.
WorkspaceModelPaneServices::WorkspaceModelPaneServices(std::shared_ptr<WorkspaceState> state)
    : state_(state), bridged_(std::move(state))
{
}

// An asio awaitable starts only when it is awaited or spawned, so state_ is read then and not at
// the call; this object must still exist at that moment.
asio::awaitable<void> WorkspaceModelPaneServices::install(LocalModelRole role)
{
    auto store = state_->modelStore;
    co_await store->install(role);
}

void WorkspaceModelPaneServices::pauseInstall(LocalModelRole role) { state_->modelStore->pauseInstall(role); }

asio::awaitable<void> WorkspaceModelPaneServices::cancelInstall(LocalModelRole role)
{
    auto store = state_->modelStore;
    co_await store->cancelInstall(role);
}

void WorkspaceModelPaneServices::deleteModel(LocalModelRole role) { state_->modelStore->deleteModel(role); }

// A role without an entry in the store's map reads as missing, so callers need no separate check
// for it.
LocalModelState WorkspaceModelPaneServices::modelState(LocalModelRole role) const
{
    const auto& states = state_->modelStore->states();
    auto found = states.find(role);
    return found == states.end() ? LocalModelState::missing() : found->second;
}

void WorkspaceModelPaneServices::activateEmbeddingRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->activateEmbeddingRuntime(state_->modelStore, bridged_);
}

void WorkspaceModelPaneServices::activateGenerationRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->activateGenerationRuntime(state_->modelStore);
}

void WorkspaceModelPaneServices::activateCaptionRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->activateCaptionRuntime(state_->modelStore);
}

void WorkspaceModelPaneServices::refreshCaptionProvider()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->refreshCaptionProvider(bridged_);
}

void WorkspaceModelPaneServices::dropEmbeddingRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->dropEmbeddingRuntime(bridged_);
}

void WorkspaceModelPaneServices::dropGenerationRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->dropGenerationRuntime();
}

void WorkspaceModelPaneServices::dropCaptionRuntime()
{
    if (auto* bridge = state_->modelServiceBridge) bridge->dropCaptionRuntime();
}

bool WorkspaceModelPaneServices::captionIndexingEnabled() const { return state_->mediaCaptionEnabledUI.get(); }

void WorkspaceModelPaneServices::reindexAllFiles() { state_->reindexAllFiles(); }

void WorkspaceModelPaneServices::setNotice(std::string text) { state_->notice.set(std::move(text)); }

}  // namespace sorvane::workspace
