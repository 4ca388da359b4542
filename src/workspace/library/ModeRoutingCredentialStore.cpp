#include "workspace/library/ModeRoutingCredentialStore.h"

#include "workspace/library/WorkspaceCredentialKeys.h"

#include <cassert>

namespace sorvane::workspace {

using Mode = SettingsStore::CredentialMode;

ModeRoutingCredentialStore::ModeRoutingCredentialStore(std::shared_ptr<CredentialStore> keychain, Mode mode)
    : keychain_(std::move(keychain)), session_(std::make_shared<InMemoryCredentialStore>()), mode_(mode)
{
    assert(keychain_);
}

std::shared_ptr<CredentialStore> ModeRoutingCredentialStore::activeStore() const
{
    const std::scoped_lock guard(lock_);
    if (mode_ == Mode::session) return session_;
    return keychain_;
}

Mode ModeRoutingCredentialStore::mode() const
{
    const std::scoped_lock guard(lock_);
    return mode_;
}

CredentialWipeReport ModeRoutingCredentialStore::setMode(Mode mode)
{
    Mode previous;
    {
        const std::scoped_lock guard(lock_);
        previous = std::exchange(mode_, mode);
    }
    CredentialWipeReport report;
    if (mode != Mode::session || previous == Mode::session) return report;

    for (const auto& key : workspaceCredentialKeys()) {
        // Look first, so the report names only secrets that were there. When
        // the look fails the delete is still tried, and its success counts
        // as a removal: the secret may have been there.
        const auto stored = keychain_->load(key.service, key.account);
        if (stored && !stored.value()) continue;
        if (const auto removed = keychain_->remove(key.service, key.account); !removed) {
            report.failed.emplace_back(key, removed.error());
        } else {
            report.removed.push_back(key);
        }
    }
    return report;
}

CredentialStatus ModeRoutingCredentialStore::save(std::string_view value, std::string_view service,
                                                  std::string_view account)
{
    return activeStore()->save(value, service, account);
}

CredentialLoad ModeRoutingCredentialStore::load(std::string_view service, std::string_view account)
{
    return activeStore()->load(service, account);
}

CredentialStatus ModeRoutingCredentialStore::remove(std::string_view service, std::string_view account)
{
    if (auto removed = activeStore()->remove(service, account); !removed) return removed;
    if (mode() == Mode::session) {
        // The session already holds no value; a keyring that cannot be
        // reached now does not make the delete fail.
        (void)keychain_->remove(service, account);
    } else {
        (void)session_->remove(service, account);
    }
    return {};
}

}  // namespace sorvane::workspace
