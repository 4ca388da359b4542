#pragma once

#include "workspace/models/media/MediaTextHit.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane::workspace {

class ModelStore;
class SettingsStore;
class SemanticEmbeddingProviding;

/// Turns an image or video file into media text hits; never throws (a failure
/// gives no hits).
using MediaCaptionProvider = std::function<asio::awaitable<std::vector<MediaTextHit>>(std::filesystem::path file)>;

/// What the model service bridge reads and sets of a workspace's state. Main
/// thread; the state outlives every call made with it.
class ModelServiceWorkspace {
public:
    virtual ~ModelServiceWorkspace() = default;

    /// The workspace's model store.
    virtual std::shared_ptr<ModelStore> modelStore() const = 0;
    /// The workspace settings.
    virtual const SettingsStore& settings() const = 0;

    /// The embedding provider of the semantic index, or null.
    virtual std::shared_ptr<SemanticEmbeddingProviding> semanticProvider() const = 0;
    virtual void setSemanticProvider(std::shared_ptr<SemanticEmbeddingProviding> provider) = 0;
    /// Reopens the semantic index for the provider now set (a full reconcile).
    virtual void resetSemanticProvider() = 0;

    /// What the indexing driver asks for the captions of images and videos;
    /// empty when captions are off.
    virtual const MediaCaptionProvider& mediaCaptionProvider() const = 0;
    virtual void setMediaCaptionProvider(MediaCaptionProvider provider) = 0;

    /// What the caption setting's toggle calls to refresh the provider.
    virtual const std::function<void()>& refreshCaptionBinding() const = 0;
    virtual void setRefreshCaptionBinding(std::function<void()> refresh) = 0;
};

}  // namespace sorvane::workspace
