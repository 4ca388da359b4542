#pragma once

#include "workspace/library/LibraryIdentityBox.h"
#include "workspace/sync/SyncEvents.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// The event sink the workspace hands to the sync service of one library:
/// passes an event on only while that library is still the open one, and
/// drops it silently once another library is open or none is. `deliver` runs
/// on the thread that delivers the event (the service's strand) and must get
/// to the main thread by itself.
class SyncEventForwarder final : public SyncEventSink {
public:
    /// For the library at `root`, compared by the path of its standardised
    /// file URL with what `identity` holds.
    SyncEventForwarder(const std::filesystem::path& root, std::shared_ptr<LibraryIdentityBox> identity,
                       std::function<void(SyncEvent)> deliver);

    const std::string& rootPath() const { return rootPath_; }

    /// Returns once `deliver` has returned; never fails.
    asio::awaitable<void> receive(SyncEvent event) override;

private:
    std::string rootPath_;
    std::shared_ptr<LibraryIdentityBox> identity_;
    std::function<void(SyncEvent)> deliver_;
};

}  // namespace sorvane::workspace
