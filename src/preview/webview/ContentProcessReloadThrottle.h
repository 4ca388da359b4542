#pragma once

#include <chrono>
#include <optional>
#include <variant>

namespace sorvane::preview {

/// Reloads after the web content process died, at most one per five
/// seconds: a death inside the window leads to exactly one delayed reload,
/// further deaths until then to nothing more. Main thread.
class ContentProcessReloadThrottle {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    static constexpr Duration kWindow = std::chrono::seconds(5);

    struct ReloadNow {
        bool operator==(const ReloadNow&) const = default;
    };
    struct ReloadLater {
        Duration delay{};
        bool operator==(const ReloadLater&) const = default;
    };
    struct AlreadyScheduled {
        bool operator==(const AlreadyScheduled&) const = default;
    };
    using Decision = std::variant<ReloadNow, ReloadLater, AlreadyScheduled>;

    /// What to do about a death at `now`. ReloadNow records the reload;
    /// ReloadLater marks a delayed reload as scheduled.
    Decision processTerminated(TimePoint now);

    /// The delayed reload runs at `now`.
    void delayedReloadRan(TimePoint now);

    /// A new load made the delayed reload pointless.
    void delayedReloadCancelled() { pending_ = false; }

    bool hasPendingReload() const { return pending_; }

private:
    std::optional<TimePoint> lastReload_;
    bool pending_ = false;
};

}  // namespace sorvane::preview
