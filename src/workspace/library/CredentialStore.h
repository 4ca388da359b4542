#pragma once

#include "workspace/library/CredentialStoreError.h"

#include <string_view>

namespace sorvane::workspace {

/// Where the workspace keeps its secrets (summary service key, sync token,
/// GitHub token), each filed under a service and an account. Shared through
/// std::shared_ptr; every implementation may be called from any thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    /// Stores `value`, replacing any earlier one.
    virtual CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) = 0;
    /// The stored text, or nothing when none is stored.
    virtual CredentialLoad load(std::string_view service, std::string_view account) = 0;
    /// Removes the value; removing an absent one is no error.
    virtual CredentialStatus remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace sorvane::workspace
