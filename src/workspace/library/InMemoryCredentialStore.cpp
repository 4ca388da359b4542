/*
 * Keeps secrets in a hash map keyed by service and account together. Each call takes the lock for
 * its whole duration and returns copies, so callers hold no reference into the map.
 */
#include "workspace/library/InMemoryCredentialStore.h"

namespace sorvane::workspace {
namespace {

CredentialKey keyOf(std::string_view service, std::string_view account)
{
    return CredentialKey{std::string(service), std::string(account)};
}

}  // namespace

CredentialStatus InMemoryCredentialStore::save(std::string_view value, std::string_view service,
                                               std::string_view account)
{
    const std::scoped_lock guard(lock_);
    // A plain insert would keep the old secret when the key already exists.
    storage_.insert_or_assign(keyOf(service, account), std::string(value));
    return {};
}

CredentialLoad InMemoryCredentialStore::load(std::string_view service, std::string_view account)
{
    const std::scoped_lock guard(lock_);
    const auto found = storage_.find(keyOf(service, account));
    // An absent secret is a success holding no text, distinct from a stored empty string, which
    // comes back as text.
    if (found == storage_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{found->second};
}

CredentialStatus InMemoryCredentialStore::remove(std::string_view service, std::string_view account)
{
    const std::scoped_lock guard(lock_);
    storage_.erase(keyOf(service, account));
    return {};
}

}  // namespace sorvane::workspace
