#pragma once

#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::settings {
class SettingsModel;
class SettingsHost;
class Updater;
}

namespace sorvane::settings::ui {

/// What the settings window and its panes work with besides the model. All
/// of it outlives the window.
struct SettingsPaneEnvironment {
    SettingsModel& model;
    /// The application's operations; null where there are none (the
    /// customiser then commits without one coalesced reload).
    SettingsHost* host = nullptr;
    /// The application's own defaults: the outline switch, the always-on-top
    /// key, the project address and the window's frame.
    std::shared_ptr<platform::UserDefaults> standard;
    /// The suite shared with Glimpsa: app-link approvals. May be null.
    std::shared_ptr<platform::UserDefaults> shared;
    /// Answers "Check for Updates"; null: the button does nothing.
    Updater* updater = nullptr;
    /// The interface languages the application is translated into.
    std::vector<std::string> availableLanguages;
    /// Installs the command-line tools; absent: "Install…" does nothing.
    std::function<void()> installCommandLineTool;
    /// This build's version and build number, when known.
    std::optional<std::string> version;
    std::optional<std::string> build;
};

}  // namespace sorvane::settings::ui
