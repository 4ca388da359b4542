/*
 * Builds the error values of sync and turns them into their English text. Each factory sets the
 * kind and just the payload fields that kind uses, and message() reads the same fields back by
 * kind. A new kind therefore needs a factory and a message case that agree on where the payload
 * lives.
 */
#include "workspace/sync/SyncError.h"

namespace sorvane::workspace {

namespace {

// {"a", "b"} gives "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

// Fields the factory does not set afterwards keep their defaults, so two errors of one kind
// compare equal exactly when their payloads do.
SyncError make(SyncError::Kind kind) {
    SyncError error;
    error.kind = kind;
    return error;
}

}  // namespace

SyncError SyncError::repositoryInvalid(std::string detail) {
    auto e = make(Kind::repositoryInvalid);
    e.text = std::move(detail);
    return e;
}
// The order of the arguments counts: the message prints `first` as the expected root and `second`
// as the one git reported.
SyncError SyncError::repositoryRootMismatch(std::string expected, std::string actual) {
    auto e = make(Kind::repositoryRootMismatch);
    e.first = std::move(expected);
    e.second = std::move(actual);
    return e;
}
SyncError SyncError::missingIdentity(std::string fullText) {
    auto e = make(Kind::missingIdentity);
    e.text = std::move(fullText);
    return e;
}
SyncError SyncError::noOriginRemote(std::string fullText) {
    auto e = make(Kind::noOriginRemote);
    e.text = std::move(fullText);
    return e;
}
SyncError SyncError::remoteURLMismatch(std::string configured, std::string existing) {
    auto e = make(Kind::remoteURLMismatch);
    e.first = std::move(configured);
    e.second = std::move(existing);
    return e;
}
// The path goes into `first`, not into `paths`, which holds the entries found there.
SyncError SyncError::cloneTargetNotEmpty(std::string path, std::vector<std::string> sampleEntries) {
    auto e = make(Kind::cloneTargetNotEmpty);
    e.first = std::move(path);
    e.paths = std::move(sampleEntries);
    return e;
}
SyncError SyncError::mergeConflicts(std::vector<std::string> unmergedPaths) {
    auto e = make(Kind::mergeConflicts);
    e.paths = std::move(unmergedPaths);
    return e;
}
// `reason` has a default in every other kind too, so it means something only when the kind is
// unsafeState.
SyncError SyncError::unsafeState(SyncPauseReason reason) {
    auto e = make(Kind::unsafeState);
    e.reason = reason;
    return e;
}
SyncError SyncError::pushRejected(std::string detail) {
    auto e = make(Kind::pushRejected);
    e.text = std::move(detail);
    return e;
}
// The command comes without the program name, because message() puts "git " in front of it.
SyncError SyncError::gitFailure(std::string command, std::int32_t exitCode, std::string message) {
    auto e = make(Kind::gitFailure);
    e.command = std::move(command);
    e.exitCode = exitCode;
    e.text = std::move(message);
    return e;
}
SyncError SyncError::operationTimedOut(std::string command) {
    auto e = make(Kind::operationTimedOut);
    e.command = std::move(command);
    return e;
}
SyncError SyncError::askpassSetupFailed(std::string detail) {
    auto e = make(Kind::askpassSetupFailed);
    e.text = std::move(detail);
    return e;
}
SyncError SyncError::cancelled() {
    return make(Kind::cancelled);
}

// SyncFailure calls this in its constructor to fill what(), so the text has to come from the
// fields alone.
std::string SyncError::message() const {
    switch (kind) {
    case Kind::repositoryInvalid: return "Not a usable Git repository: " + text;
    case Kind::repositoryRootMismatch:
        return "Repository root mismatch: expected " + first + ", git reported " + second + ".";
    // These two kinds carry a complete sentence from the caller, so no prefix is added.
    case Kind::missingIdentity:
    case Kind::noOriginRemote: return text;
    case Kind::remoteURLMismatch:
        return "Configured remote " + first + " does not match existing origin " + second +
               ". The service never rewrites an existing remote.";
    case Kind::cloneTargetNotEmpty:
        return "Clone target " + first + " is not empty (" + joined(paths) + "). Nothing was overwritten.";
    case Kind::mergeConflicts: return "Merge produced real conflicts in: " + joined(paths) + ".";
    case Kind::unsafeState:
        return "Repository state requires manual attention: " + std::string(rawValue(reason)) + ".";
    case Kind::pushRejected: return "Remote rejected the push: " + text;
    case Kind::gitFailure:
        // Command "fetch", exit code 128 and text "x" give "git fetch failed (exit 128): x".
        return "git " + command + " failed (exit " + std::to_string(exitCode) + "): " + text;
    case Kind::operationTimedOut: return "git " + command + " timed out and was stopped.";
    case Kind::askpassSetupFailed: return "Could not set up temporary credential helper: " + text;
    case Kind::cancelled: return "Sync was cancelled.";
    }
    // Reached only when `kind` holds a value outside the enumerators; each enumerator returns
    // above.
    return {};
}

}  // namespace sorvane::workspace
