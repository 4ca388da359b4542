#pragma once

#include "workspace/sync/SyncEvents.h"
#include "workspace/sync/SyncPhase.h"

#include <string>
#include <variant>

namespace sorvane::workspace {

namespace sync_ui {
/// Sync cannot run for this folder.
struct Unavailable {
    std::string reason;
    bool operator==(const Unavailable&) const = default;
};
/// Switched on and waiting; the text describes the last result.
struct Idle {
    std::string status;
    bool operator==(const Idle&) const = default;
};
struct Running {
    SyncPhase phase = SyncPhase::preflight;
    bool operator==(const Running&) const = default;
};
struct Paused {
    SyncPause pause;
    bool operator==(const Paused&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
/// Switched off.
struct Disabled {
    bool operator==(const Disabled&) const = default;
};
}  // namespace sync_ui

/// The sync state the workspace shows.
using SyncUIState = std::variant<sync_ui::Unavailable, sync_ui::Idle, sync_ui::Running, sync_ui::Paused,
                                 sync_ui::Failed, sync_ui::Disabled>;

}  // namespace sorvane::workspace
