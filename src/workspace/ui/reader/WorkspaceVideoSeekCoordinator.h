#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/mediafile.h>
#include <sigc++/connection.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace::ui {

/// Keeps the one player of a video preview and moves it to a requested
/// second, reporting once when the latest request has really been reached.
/// A request overtaken by a newer one, or made to a player that has since
/// been replaced, never reports.
///
/// GTK drops a seek asked of a stream that is not prepared yet, so such a
/// request is issued when the stream becomes prepared. A seek counts as
/// finished when the stream no longer seeks and its timestamp lies within
/// one frame of the request, or of the duration when the request lies beyond
/// it. Main thread only; reports come from the main loop, never from inside
/// seek().
class WorkspaceVideoSeekCoordinator {
public:
    using Consumed = std::function<void()>;

    /// The tolerance of a finished seek: one frame at 24 frames a second.
    static constexpr std::int64_t kFrameMicroseconds = 1'000'000 / 24;

    WorkspaceVideoSeekCoordinator();
    ~WorkspaceVideoSeekCoordinator();
    WorkspaceVideoSeekCoordinator(const WorkspaceVideoSeekCoordinator&) = delete;
    WorkspaceVideoSeekCoordinator& operator=(const WorkspaceVideoSeekCoordinator&) = delete;

    /// The player of `file`: the current one when it was made for the same
    /// file (paths compared in their lexically normal form), else a new one;
    /// a new player forgets the pending request.
    Glib::RefPtr<Gtk::MediaFile> player(const std::filesystem::path& file);
    /// Asks the player to go to `seconds`; `onConsumed` runs once the player
    /// is there, unless a newer request or another player came first. Without
    /// a player or a second nothing happens.
    void seek(std::optional<double> seconds, Consumed onConsumed);

    const Glib::RefPtr<Gtk::MediaFile>& currentPlayer() const { return player_; }

private:
    struct Request {
        std::string id;
        std::int64_t target = 0;
        Consumed onConsumed;
        bool issued = false;
        bool reported = false;
    };

    void watch();
    void issueIfPrepared();
    void checkFinished();

    Glib::RefPtr<Gtk::MediaFile> player_;
    std::optional<std::filesystem::path> playerURL_;
    std::optional<Request> active_;
    sigc::connection prepared_;
    sigc::connection seeking_;
    sigc::connection timestamp_;
    // Reports queued on the main loop find the coordinator through this token
    // and do nothing once it is gone.
    std::shared_ptr<WorkspaceVideoSeekCoordinator*> alive_;
};

}  // namespace sorvane::workspace::ui
