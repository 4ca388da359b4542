#pragma once

#include "workspace/library/CredentialKey.h"
#include "workspace/library/CredentialStore.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace sorvane::workspace {

/// Secrets kept only while the application runs; empty at creation. No
/// operation fails. Any thread: one lock guards the map for each call.
class InMemoryCredentialStore final : public CredentialStore {
public:
    CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) override;
    CredentialLoad load(std::string_view service, std::string_view account) override;
    CredentialStatus remove(std::string_view service, std::string_view account) override;

private:
    std::mutex lock_;
    std::unordered_map<CredentialKey, std::string> storage_;
};

}  // namespace sorvane::workspace
