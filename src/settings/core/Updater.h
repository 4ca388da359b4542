#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace sorvane::settings {

enum class UpdateCheckError { noSource };

std::string message(UpdateCheckError error);

/// A finished check: the page where the user gets new versions. Nothing is
/// downloaded or installed.
struct UpdateCheck {
    std::string source;
    bool operator==(const UpdateCheck&) const = default;
};

/// The application's update switches and the date of its last check, kept in
/// the application's defaults. Main thread only. `changed` is emitted on the
/// thread that made the updater; a change the defaults report on another
/// thread (another thread's read may be the one that notices another
/// process's write) is told from `main`, or, without one, on that thread.
class Updater {
public:
    using Clock = std::chrono::system_clock;

    static constexpr std::string_view automaticChecksKey = "Sorvane.updater.automaticallyChecks";
    static constexpr std::string_view automaticDownloadsKey = "Sorvane.updater.automaticallyDownloads";
    static constexpr std::string_view lastCheckKey = "Sorvane.updater.lastCheckDate";
    /// The update page; no built-in value.
    static constexpr std::string_view sourceKey = "Sorvane.updater.source";

    Updater(std::shared_ptr<platform::UserDefaults> defaults, std::function<Clock::time_point()> now,
            concurrency::MainLoop* main = nullptr);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool on);
    bool automaticallyDownloadsUpdates() const;
    void setAutomaticallyDownloadsUpdates(bool on);
    std::optional<Clock::time_point> lastUpdateCheckDate() const;

    /// Records the check's date and answers the update page, or why there is
    /// none to check.
    std::variant<UpdateCheck, UpdateCheckError> checkForUpdates();

    sigc::signal<void()>& changed() { return changed_; }

private:
    void defaultsChanged();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::function<Clock::time_point()> now_;
    concurrency::MainLoop* main_;
    const std::thread::id ownThread_ = std::this_thread::get_id();
    // Reports queued on the main loop hold it weakly: they reach nobody once
    // the updater is gone.
    std::shared_ptr<Updater*> self_ = std::make_shared<Updater*>(this);
    sigc::signal<void()> changed_;
    sigc::connection defaultsConnection_;
};

}  // namespace sorvane::settings
