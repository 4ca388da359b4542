/*
 * Moves a GTK media stream to a requested time and tells the requester once it has arrived.
 * player() must come first, since seek() drops a request while there is no stream. A request then
 * passes two gates, issued and reported; direct calls and the stream's property signals both push
 * it through them, so repeated notifications do nothing.
 */
#include "workspace/ui/reader/WorkspaceVideoSeekCoordinator.h"

#include "platform/crypto/RandomUUID.h"
#include "workspace/library/FileURL.h"

#include <glibmm/main.h>

#include <cmath>
#include <cstdlib>

namespace sorvane::workspace::ui {

WorkspaceVideoSeekCoordinator::WorkspaceVideoSeekCoordinator()
    : alive_(std::make_shared<WorkspaceVideoSeekCoordinator*>(this))
{
}

// Clearing the shared token turns reports still queued on the main loop into no-ops. The signal
// handlers capture this, and the stream may outlive the coordinator in a widget, so they are cut
// too.
WorkspaceVideoSeekCoordinator::~WorkspaceVideoSeekCoordinator()
{
    *alive_ = nullptr;
    prepared_.disconnect();
    seeking_.disconnect();
    timestamp_.disconnect();
}

Glib::RefPtr<Gtk::MediaFile> WorkspaceVideoSeekCoordinator::player(const std::filesystem::path& file)
{
    const auto standardized = standardizedFileURL(file);
    if (player_ && playerURL_ == standardized) return player_;
    // Assigning a new connection does not cut the old one, so the previous stream would keep
    // calling in.
    prepared_.disconnect();
    seeking_.disconnect();
    timestamp_.disconnect();
    player_ = Gtk::MediaFile::create_for_filename(file.string());
    playerURL_ = standardized;
    active_.reset();
    watch();
    return player_;
}

void WorkspaceVideoSeekCoordinator::watch()
{
    prepared_ = player_->property_prepared().signal_changed().connect([this] { issueIfPrepared(); });
    seeking_ = player_->property_seeking().signal_changed().connect([this] { checkFinished(); });
    timestamp_ = player_->property_timestamp().signal_changed().connect([this] { checkFinished(); });
}

void WorkspaceVideoSeekCoordinator::seek(std::optional<double> seconds, Consumed onConsumed)
{
    if (!player_ || !seconds || !std::isfinite(*seconds)) return;
    active_ = Request{.id = platform::randomUUIDString(),
                      .target = std::llround(std::max(0.0, *seconds) * 1'000'000),
                      .onConsumed = std::move(onConsumed)};
    issueIfPrepared();
}

void WorkspaceVideoSeekCoordinator::issueIfPrepared()
{
    if (!active_ || active_->issued || !player_->is_prepared()) return;
    // Set before the seek, so that a property change notified from inside it already counts in
    // checkFinished().
    active_->issued = true;
    player_->seek(active_->target);
    checkFinished();
}

void WorkspaceVideoSeekCoordinator::checkFinished()
{
    if (!active_ || !active_->issued || active_->reported || player_->is_seeking()) return;
    const std::int64_t timestamp = player_->get_timestamp();
    const std::int64_t duration = player_->get_duration();
    // With a 10 s duration, a 12 s target is compared as 10000000, and timestamps from 9958334
    // pass.
    const std::int64_t reachable = duration > 0 ? std::min(active_->target, duration) : active_->target;
    if (std::llabs(timestamp - reachable) > kFrameMicroseconds) return;
    active_->reported = true;
    // The report runs from the main loop, and only while this request is
    // still the latest of the same player.
    Glib::signal_idle().connect_once(
        [alive = std::weak_ptr(alive_), id = active_->id, player = player_, done = active_->onConsumed] {
            const auto token = alive.lock();
            if (!token || !*token) return;
            WorkspaceVideoSeekCoordinator& self = **token;
            if (!self.active_ || self.active_->id != id || self.player_ != player) return;
            if (done) done();
        });
}

}  // namespace sorvane::workspace::ui
