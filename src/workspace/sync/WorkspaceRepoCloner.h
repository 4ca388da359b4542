#pragma once

#include "workspace/sync/GitProcess.h"
#include "workspace/sync/SyncCredentialProviding.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Why a clone target was refused before git started.
struct CloneError {
    enum class Kind { targetNotADirectory, targetNotEmpty };

    Kind kind = Kind::targetNotADirectory;
    std::string path;
    /// targetNotEmpty: at most five entry names, sorted.
    std::vector<std::string> sampleEntries;

    std::string message() const;
    bool operator==(const CloneError&) const = default;
};

class CloneFailure : public std::runtime_error {
public:
    explicit CloneFailure(CloneError error) : std::runtime_error(error.message()), error_(std::move(error)) {}
    const CloneError& error() const { return error_; }

private:
    CloneError error_;
};

/// Restores a library by cloning its remote into a folder that is empty or
/// missing; never overwrites anything and removes what it created when the
/// clone fails.
struct WorkspaceRepoCloner {
    /// The target once git cloned into it and it reads as a work tree. Fails
    /// with CloneFailure (target refused), SyncFailure (a refused remote, the
    /// credential shim, a failed clone or verification), the runner's errors
    /// or a std::filesystem::filesystem_error.
    static asio::awaitable<std::filesystem::path> clone(std::string remote, std::filesystem::path target,
                                                        std::shared_ptr<SyncCredentialProviding> credentialProvider,
                                                        double timeLimitSeconds, GitProcess process = {},
                                                        std::optional<std::filesystem::path> askpassBase = std::nullopt);
};

}  // namespace sorvane::workspace
