#pragma once

#include "workspace/state/WorkspaceState.h"
#include "workspace/state/WorkspaceStateModelServices.h"
#include "workspace/ui/settings/model/ModelPaneServices.h"

#include <memory>

namespace sorvane::workspace {

/// The models pane's services over a workspace state: its model store, the
/// state's model service bridge (when the application set one) and the
/// state's caption setting, re-index and notice. Holds the state; main
/// thread.
class WorkspaceModelPaneServices final : public ModelPaneServices {
public:
    explicit WorkspaceModelPaneServices(std::shared_ptr<WorkspaceState> state);

    asio::awaitable<void> install(LocalModelRole role) override;
    void pauseInstall(LocalModelRole role) override;
    asio::awaitable<void> cancelInstall(LocalModelRole role) override;
    void deleteModel(LocalModelRole role) override;
    LocalModelState modelState(LocalModelRole role) const override;

    void activateEmbeddingRuntime() override;
    void activateGenerationRuntime() override;
    void activateCaptionRuntime() override;
    void refreshCaptionProvider() override;
    void dropEmbeddingRuntime() override;
    void dropGenerationRuntime() override;
    void dropCaptionRuntime() override;

    bool captionIndexingEnabled() const override;
    void reindexAllFiles() override;
    void setNotice(std::string text) override;

private:
    std::shared_ptr<WorkspaceState> state_;
    WorkspaceStateModelServices bridged_;
};

}  // namespace sorvane::workspace
