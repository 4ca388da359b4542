/*
 * Supplies the import's access token, or nothing, from a fixed value or a credential store that is
 * asked on each call.
 */
#include "workspace/github/StarsTokenProvider.h"

#include "workspace/library/CredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"

namespace sorvane::workspace {

asio::awaitable<std::optional<std::string>> StaticStarsTokenProvider::currentToken() { co_return token_; }

asio::awaitable<std::optional<std::string>> NoStarsTokenProvider::currentToken() { co_return std::nullopt; }

asio::awaitable<std::optional<std::string>> StarsTokenProviderBridge::currentToken() {
    if (!store_) co_return std::nullopt;
    const auto key = starsTokenCredential();
    auto loaded = store_->load(key.service, key.account);
    // A failed load, a missing entry and an empty text all count as no token.
    if (!loaded.ok() || !loaded.value() || loaded.value()->empty()) co_return std::nullopt;
    co_return std::move(loaded).value();
}

}  // namespace sorvane::workspace
