/*
 * Defines what a sync run reports: events while it proceeds, and one outcome as the answer to a
 * request. Pauses, summaries and errors are shared payloads, wrapped in a separate struct per case
 * so that the variant's alternative tells what happened. All payloads are plain values with
 * member-wise equality, so whole events and outcomes can be compared directly.
 */
#pragma once

#include "workspace/sync/SyncError.h"
#include "workspace/sync/SyncPauseReason.h"
#include "workspace/sync/SyncPhase.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// Why and where a run stopped and handed the repository over.
struct SyncPause {
    // A default value only; whoever builds a pause has to set the real reason.
    SyncPauseReason reason = SyncPauseReason::indexLocked;
    std::filesystem::path repositoryRoot;
    std::optional<std::string> branch;
    std::vector<std::string> affectedPaths;
    std::string agentPrompt;
    bool operator==(const SyncPause&) const = default;
};

/// Counts of a completed run.
struct SyncSummary {
    bool snapshotCreated = false;
    // Unset differs from zero and compares unequal to it.
    std::optional<int> snapshotFileCount;
    int commitsPulled = 0;
    int commitsPushed = 0;
    bool remoteBranchCreated = false;
    std::optional<std::string> branch;
    bool operator==(const SyncSummary&) const = default;
};

namespace sync_event {
struct OperationStarted {
    bool operator==(const OperationStarted&) const = default;
};
struct PhaseStarted {
    SyncPhase phase;
    bool operator==(const PhaseStarted&) const = default;
};
struct PhaseFinished {
    SyncPhase phase;
    std::optional<std::string> detail;
    bool operator==(const PhaseFinished&) const = default;
};
struct Paused {
    SyncPause pause;
    bool operator==(const Paused&) const = default;
};
struct Completed {
    SyncSummary summary;
    bool operator==(const Completed&) const = default;
};
struct Failed {
    SyncError error;
    bool operator==(const Failed&) const = default;
};
// Has no counterpart among the outcomes, so code that maps events to outcomes cannot pair them one
// to one.
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
}  // namespace sync_event

/// Delivered to the event sink while a run proceeds.
using SyncEvent = std::variant<sync_event::OperationStarted, sync_event::PhaseStarted, sync_event::PhaseFinished,
                               sync_event::Paused, sync_event::Completed, sync_event::Failed, sync_event::Cancelled>;

namespace sync_outcome {
// A separate type from the event of the same name. As the first alternative, it is also what a
// default-constructed SyncOutcome holds, with all counts zero.
struct Completed {
    SyncSummary summary;
    bool operator==(const Completed&) const = default;
};
struct Paused {
    SyncPause pause;
    bool operator==(const Paused&) const = default;
};
struct Failed {
    SyncError error;
    bool operator==(const Failed&) const = default;
};
// Exists only as an outcome; no event carries it.
struct RefusedNotEnabled {
    bool operator==(const RefusedNotEnabled&) const = default;
};
}  // namespace sync_outcome

/// The result of one sync request.
using SyncOutcome = std::variant<sync_outcome::Completed, sync_outcome::Paused, sync_outcome::Failed,
                                 sync_outcome::RefusedNotEnabled>;

/// Receives the events of a run; the service awaits each delivery.
class SyncEventSink {
public:
    virtual ~SyncEventSink() = default;
    // The event is taken by value, so a coroutine implementation keeps its own copy across
    // suspensions.
    virtual asio::awaitable<void> receive(SyncEvent event) = 0;
};

}  // namespace sorvane::workspace
