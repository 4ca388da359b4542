#pragma once

#include "workspace/models/LocalModelRole.h"
#include "workspace/models/LocalModelState.h"

#include <asio/awaitable.hpp>

#include <string>

namespace sorvane::workspace {

/// What the models pane's buttons reach: the model store, the runtimes of the
/// model service bridge and the workspace state. Main thread; the store calls
/// throw as the store does.
class ModelPaneServices {
public:
    virtual ~ModelPaneServices() = default;

    virtual asio::awaitable<void> install(LocalModelRole role) = 0;
    virtual void pauseInstall(LocalModelRole role) = 0;
    virtual asio::awaitable<void> cancelInstall(LocalModelRole role) = 0;
    virtual void deleteModel(LocalModelRole role) = 0;
    /// The store's state of `role`; missing when it has none.
    virtual LocalModelState modelState(LocalModelRole role) const = 0;

    virtual void activateEmbeddingRuntime() = 0;
    virtual void activateGenerationRuntime() = 0;
    virtual void activateCaptionRuntime() = 0;
    virtual void refreshCaptionProvider() = 0;
    virtual void dropEmbeddingRuntime() = 0;
    virtual void dropGenerationRuntime() = 0;
    virtual void dropCaptionRuntime() = 0;

    /// Whether captions of images and videos are switched on.
    virtual bool captionIndexingEnabled() const = 0;
    virtual void reindexAllFiles() = 0;
    virtual void setNotice(std::string text) = 0;
};

}  // namespace sorvane::workspace
