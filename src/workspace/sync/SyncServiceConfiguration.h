#pragma once

#include "workspace/sync/GitIdentity.h"
#include "workspace/sync/SyncCredentialProviding.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// How the sync service of one library is set up; checked by the service at
/// run time, not here.
struct SyncServiceConfiguration {
    std::filesystem::path workingDirectory;
    /// Absent: use the existing "origin".
    std::optional<std::string> remoteURL;
    bool isEnabled = false;
    std::string snapshotMessage = "Quarlo sync snapshot";
    std::optional<GitIdentity> identity;
    std::shared_ptr<SyncCredentialProviding> credentialProvider;
    double operationTimeout = 120;
};

}  // namespace sorvane::workspace
