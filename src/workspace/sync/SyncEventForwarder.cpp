/*
 * Relays sync events to a callback while its own library is current. The root is standardised
 * once, at construction, whereas the identity box is asked again for each event.
 */
#include "workspace/sync/SyncEventForwarder.h"

#include "workspace/library/FileURL.h"

namespace sorvane::workspace {

SyncEventForwarder::SyncEventForwarder(const std::filesystem::path& root,
                                       std::shared_ptr<LibraryIdentityBox> identity,
                                       std::function<void(SyncEvent)> deliver)
    : rootPath_(standardizedFileURL(root).string()), identity_(std::move(identity)), deliver_(std::move(deliver)) {}

asio::awaitable<void> SyncEventForwarder::receive(SyncEvent event) {
    const auto current = identity_ ? identity_->rootPath() : std::nullopt;
    // A missing box, closed library, different path or empty callback drops the event.
    if (current && *current == rootPath_ && deliver_) deliver_(std::move(event));
    co_return;
}

}  // namespace sorvane::workspace
