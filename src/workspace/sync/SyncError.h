#pragma once

#include "workspace/sync/SyncPauseReason.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Every way a sync step fails, with its fixed English text. Command payloads
/// are redacted command lines without the program name.
struct SyncError {
    enum class Kind {
        repositoryInvalid,
        repositoryRootMismatch,
        missingIdentity,
        noOriginRemote,
        remoteURLMismatch,
        cloneTargetNotEmpty,
        mergeConflicts,
        unsafeState,
        pushRejected,
        gitFailure,
        operationTimedOut,
        askpassSetupFailed,
        cancelled,
    };

    Kind kind = Kind::cancelled;
    /// repositoryInvalid, pushRejected, askpassSetupFailed: the detail;
    /// missingIdentity, noOriginRemote: the full text; gitFailure: the message.
    std::string text;
    /// repositoryRootMismatch: expected/actual; remoteURLMismatch:
    /// configured/existing; cloneTargetNotEmpty: the path in `first`.
    std::string first;
    std::string second;
    /// gitFailure, operationTimedOut.
    std::string command;
    std::int32_t exitCode = 0;
    /// cloneTargetNotEmpty: sample entries; mergeConflicts: unmerged paths.
    std::vector<std::string> paths;
    SyncPauseReason reason = SyncPauseReason::indexLocked;

    static SyncError repositoryInvalid(std::string detail);
    static SyncError repositoryRootMismatch(std::string expected, std::string actual);
    static SyncError missingIdentity(std::string fullText);
    static SyncError noOriginRemote(std::string fullText);
    static SyncError remoteURLMismatch(std::string configured, std::string existing);
    static SyncError cloneTargetNotEmpty(std::string path, std::vector<std::string> sampleEntries);
    static SyncError mergeConflicts(std::vector<std::string> unmergedPaths);
    static SyncError unsafeState(SyncPauseReason reason);
    static SyncError pushRejected(std::string detail);
    static SyncError gitFailure(std::string command, std::int32_t exitCode, std::string message);
    static SyncError operationTimedOut(std::string command);
    static SyncError askpassSetupFailed(std::string detail);
    static SyncError cancelled();

    /// The user-facing English text.
    std::string message() const;
    bool operator==(const SyncError&) const = default;
};

/// A SyncError thrown through the suspending steps.
class SyncFailure : public std::runtime_error {
public:
    explicit SyncFailure(SyncError error) : std::runtime_error(error.message()), error_(std::move(error)) {}
    const SyncError& error() const { return error_; }

private:
    SyncError error_;
};

}  // namespace sorvane::workspace
