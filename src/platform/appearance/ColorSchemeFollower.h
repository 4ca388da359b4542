#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace sorvane::platform {

/// Follows the desktop's light or dark preference as the XDG desktop portal
/// publishes it: "color-scheme" of "org.freedesktop.appearance", read through
/// org.freedesktop.portal.Settings on the session bus and watched through
/// its SettingChanged signal. 1 means dark; 0 (no preference), 2 (light), a
/// value of another type, no session bus and no portal all mean light.
/// Main thread: the bus answers arrive on the thread-default main context of
/// the thread that made the follower.
class ColorSchemeFollower {
public:
    /// `changed` runs with whether the desktop prefers dark: once the first
    /// read has been answered (or has failed), then at every change of the
    /// setting that alters it. It never runs after the follower is gone.
    explicit ColorSchemeFollower(std::function<void(bool prefersDark)> changed);
    ~ColorSchemeFollower();
    ColorSchemeFollower(const ColorSchemeFollower&) = delete;
    ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

    /// The last answer; nothing before the first read came back.
    std::optional<bool> prefersDark() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace sorvane::platform
