#pragma once

#include "workspace/models/bridge/ModelServiceWorkspace.h"
#include "workspace/state/WorkspaceState.h"

#include <memory>

namespace sorvane::workspace {

/// The workspace state as the model service bridge sees it: its model store,
/// settings, semantic provider (a new one reopens the semantic index through
/// `resetSemanticProvider`), caption provider and caption refresh binding.
/// Keeps the state alive; main thread.
class WorkspaceStateModelServices final : public ModelServiceWorkspace {
public:
    explicit WorkspaceStateModelServices(std::shared_ptr<WorkspaceState> state) : state_(std::move(state)) {}

    std::shared_ptr<ModelStore> modelStore() const override { return state_->modelStore; }
    const SettingsStore& settings() const override { return state_->settings; }
    std::shared_ptr<SemanticEmbeddingProviding> semanticProvider() const override { return state_->semanticProvider; }
    void setSemanticProvider(std::shared_ptr<SemanticEmbeddingProviding> provider) override
    {
        state_->semanticProvider = std::move(provider);
    }
    void resetSemanticProvider() override { state_->resetSemanticProvider(); }
    const MediaCaptionProvider& mediaCaptionProvider() const override { return state_->mediaCaptionProvider; }
    void setMediaCaptionProvider(MediaCaptionProvider provider) override
    {
        state_->mediaCaptionProvider = std::move(provider);
    }
    const std::function<void()>& refreshCaptionBinding() const override { return state_->refreshCaptionBinding; }
    void setRefreshCaptionBinding(std::function<void()> refresh) override
    {
        state_->refreshCaptionBinding = std::move(refresh);
    }

private:
    std::shared_ptr<WorkspaceState> state_;
};

}  // namespace sorvane::workspace
